#pragma once

// A backtracking regular-expression engine over Unicode code points, with no calls into the
// operating system, so that both editions match texts the same way.
//
// Syntax:
// - literals; "\" before any character that is not a letter or digit takes it as it is;
//   \t \n \r \f \0, \xhh (two hex digits, else a plain "x"), \uhhhh (four hex digits, else a plain
//   "u"), \U is a plain "U";
// - "." (any character but "\r" and "\n"), classes [...] and [^...] with ranges and the escapes
//   above (and \b for a backspace) inside them;
// - \d \D \w \W \s \S, ASCII only: \w is [A-Za-z0-9_], \s is [ \t\n\v\f\r];
// - anchors ^ and $ (at line breaks "\r", "\n" or "\r\n" when multiline, else only at the very
//   start and the very end), \b and \B;
// - groups (...) that capture, numbered by their opening parentheses, and (?:...) that do not;
//   lookahead (?=...) (?!...) and lookbehind (?<=...) (?<!...) whose alternatives each have a
//   fixed length;
// - alternation |; quantifiers * + ? {n} {n,} {n,m} (n, m up to 65535), lazy with a "?" after;
//   a "{" that does not begin a quantifier is a plain "{";
// - back references \1 to \9 and further numbers as long as that many groups have opened; a
//   reference to a group that took no part matches the empty text.
//
// Semantics are those of Perl-style engines: the leftmost match, alternatives tried in order, a
// group keeps what it captured in its last iteration, and a repeated group that matched the
// empty text is not repeated again. Case-insensitive matching folds ASCII letters and the letters
// of the Latin, Greek and Cyrillic alphabets, Roman numerals and full-width letters.
//
// Anything else (named groups, inline options, possessive quantifiers, octal escapes, Unicode
// properties, POSIX classes, ...) is refused at compile time, as are patterns nested deeper than
// 250 parentheses, longer than 100,000 characters or whose compiled form would pass a fixed size.
// Matching has a budget of work that grows with the subject; a search that spends it gives up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace quelvo {

// Whether "^" and "$" match at line breaks inside the subject or only at its ends.
enum class LineRule { kWholeSubject, kMultiline };
// Whether a search finds every match, left to right without overlap, or only the first.
enum class MatchScope { kFirstMatch, kAllMatches };

// A range of code-point indices in the subject; unset for a group that took no part.
struct RegexSpan {
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  std::size_t begin = kUnset;
  std::size_t end = kUnset;
  bool isSet() const { return begin != kUnset; }
  friend bool operator==(const RegexSpan&, const RegexSpan&) = default;
};

// The matches of one search: for each match, the span of the whole match followed by one span
// per group.
struct RegexMatches {
  std::size_t groupCount = 0;
  std::vector<RegexSpan> spans;
  // True when the search spent its budget of work (or of backtracking memory) and stopped; the
  // matches found before that are kept.
  bool gaveUp = false;

  std::size_t count() const { return spans.size() / (groupCount + 1); }
  const RegexSpan& span(std::size_t match, std::size_t group) const {
    return spans[match * (groupCount + 1) + group];
  }
};

class CompiledRegex {
 public:
  // The compiled pattern, or null when the pattern is refused.
  [[nodiscard]] static std::shared_ptr<const CompiledRegex> create(std::u32string_view pattern,
                                                                   CaseRule caseRule,
                                                                   LineRule lineRule);

  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  ~CompiledRegex();

  [[nodiscard]] std::size_t groupCount() const;

  // The matches in the subject. After an empty match the next search starts one character
  // further on, so that it cannot find the same empty match again.
  [[nodiscard]] RegexMatches findAll(std::u32string_view subject, MatchScope scope) const;

  struct Program;

 private:
  explicit CompiledRegex(std::unique_ptr<const Program> program);
  std::unique_ptr<const Program> program_;
};

}  // namespace quelvo
