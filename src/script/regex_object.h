#pragma once

// One regular expression run over one subject text, with the matches kept for later reads.
//
// The pattern syntax is ECMAScript-like (PCRE2 underneath): classes, ranges, counted and lazy
// repetition, groups, alternation, assertions; \w, \d and \s are ASCII only. Texts are GBK; the
// pattern and the subject are matched as Unicode characters, so "." and a negated class always
// take a whole two-byte character. "." does not match a line break ("\r" or "\n").
//
// Callers make an object, call execute once, read, and let it go. Reads never fail: an index
// outside the matches, a group that took no part, or no successful execute give the empty text,
// 0 and, for positions, -1.

#include <memory>

#include "text/text.h"

namespace quelvo {

class RegexObject {
 public:
  RegexObject();
  // A copy shares the compiled pattern and the matches and holds its own copy of the subject.
  RegexObject(const RegexObject&);
  RegexObject& operator=(const RegexObject&);
  ~RegexObject();

  // Compiles the pattern with the given options and finds its matches in the subject: all of them
  // left to right without overlap when global, else only the first. With quoteMarker, every
  // "#引号" in the pattern stands for a double quote. True whenever the pattern compiled, also when
  // nothing matched; false when it does not compile, and then every read is empty. The results
  // of an earlier execute are gone either way. A pattern that backtracks without bound gives up
  // after a fixed amount of work and keeps the matches found until then.
  bool execute(const Text& pattern, const Text& subject, bool caseSensitive = false,
               bool multiline = true, bool global = true, bool quoteMarker = false);

  // The pattern of the last successful execute, with the quote markers replaced; empty otherwise.
  Text getPattern() const;

  // The subject with the matches of the last execute replaced (all of them when global, else the
  // first). In the replacement, $1 to $99 stand for a group's text, $& for the match, $` and $'
  // for the subject before and after it, and $$ for "$"; anything else is taken as it is. The
  // empty text when no pattern compiled.
  Text replace(const Text& replacement) const;

  int matchCount() const;

  // The text of match index (1-based). When position is given, it receives the 0-based byte
  // offset at which the match begins in the subject, or -1 when there is no such match.
  Text matchText(int index, Position* position = nullptr) const;

  // The text that group groupIndex (1-based, in the order of the opening parentheses) captured in
  // match matchIndex (1-based); empty when the group took no part. The position, when asked
  // for, is the group's 0-based byte offset in the subject, or -1 when there is no such text.
  Text subMatchText(int matchIndex, int groupIndex, Position* position = nullptr) const;

  // The number of groups of the first match; 0 when nothing matched.
  int subMatchCount() const;

 private:
  struct Instance;
  struct Matches;

  // The text and position of group (0 for the whole match) of match matchIndex (1-based).
  Text spanText(int matchIndex, int group, Position* position) const;

  std::shared_ptr<const Instance> regExp_;
  std::shared_ptr<const Matches> matches_;
  Text subject_;
};

}  // namespace quelvo
