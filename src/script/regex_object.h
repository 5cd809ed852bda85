#pragma once

// One regular expression run over one subject text, with the matches kept for later reads.
//
// The pattern syntax is ECMAScript-like (see regex_engine.h for all of it): classes, ranges,
// counted and lazy repetition, groups, alternation, assertions; \w, \d and \s are ASCII only.
// Texts are GBK; the pattern and the subject are matched as Unicode characters, so "." and a
// negated class always take a whole two-byte character. "." does not match a line break ("\r"
// or "\n").
//
// Callers make an object, call execute once, read, and let it go. Reads never fail: an index
// outside the matches, a group that took no part, or no successful execute give the empty text,
// 0 and, for positions, ByteOffset::kNone.

#include <memory>

#include "script/regex_engine.h"
#include "text/text.h"

namespace quelvo {

// Whether "#引号" in a pattern stands for a double quote or is matched as it is written.
enum class QuoteMarkerRule { kAsWritten, kStandsForQuote };

struct RegexOptions {
  CaseRule caseRule = CaseRule::kIgnoreCase;
  LineRule lineRule = LineRule::kMultiline;
  MatchScope scope = MatchScope::kAllMatches;
  QuoteMarkerRule quoteMarker = QuoteMarkerRule::kAsWritten;
};

class RegexObject {
 public:
  RegexObject();
  // A copy shares the compiled pattern and the matches and holds its own copy of the subject.
  RegexObject(const RegexObject&);
  RegexObject& operator=(const RegexObject&);
  ~RegexObject();

  // Compiles the pattern with the given options and finds its matches in the subject: all of them
  // left to right without overlap, or only the first. With QuoteMarkerRule::kStandsForQuote,
  // every "#引号" in the pattern stands for a double quote. True whenever the pattern compiled,
  // also when nothing matched; false when it does not compile, and then every read but
  // getPattern is empty. The results of an earlier execute are gone either way. A pattern that
  // backtracks without bound gives up after a fixed amount of work and keeps the matches found
  // until then.
  [[nodiscard]] bool execute(const Text& pattern, const Text& subject,
                             const RegexOptions& options = {});

  // The pattern of the last execute as it was compiled (with the quote markers replaced), also
  // when it did not compile; empty before the first execute.
  [[nodiscard]] Text getPattern() const;

  // The subject with the matches of the last execute replaced (all of them, or only the first).
  // In the replacement, $1 to $99 stand for a group's text, $& for the match, $` and $' for the
  // subject before and after it, and $$ for "$"; anything else is taken as it is. The empty text
  // when no pattern compiled.
  [[nodiscard]] Text replace(const Text& replacement) const;

  [[nodiscard]] int matchCount() const;

  // The text of match index (1-based). When position is given, it receives the 0-based byte
  // offset at which the match begins in the subject, or ByteOffset::kNone when there is no such
  // match.
  [[nodiscard]] Text matchText(int index, ByteOffset* position = nullptr) const;

  // The text that group groupIndex (1-based, in the order of the opening parentheses) captured in
  // match matchIndex (1-based); empty when the group took no part. The position, when asked
  // for, is the 0-based byte offset of the first occurrence of that text in the subject from
  // where the match begins, found with the execute's case rule (the place where the match begins
  // for an empty text); ByteOffset::kNone when there is no such text.
  [[nodiscard]] Text subMatchText(int matchIndex, int groupIndex,
                                  ByteOffset* position = nullptr) const;

  // The number of groups of the first match; 0 when nothing matched.
  [[nodiscard]] int subMatchCount() const;

 private:
  struct Instance;
  struct Matches;

  // The text of group (0 for the whole match) of match matchIndex (1-based) and its position,
  // searched for from where the match begins.
  Text spanText(int matchIndex, int group, ByteOffset* position) const;

  std::shared_ptr<const Instance> regExp_;
  std::shared_ptr<const Matches> matches_;
  Text subject_;
};

}  // namespace quelvo
