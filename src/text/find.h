#pragma once

// Searching texts. All positions are 1-based byte positions, kNotFound (-1) when there is none.

#include "text/text.h"

namespace quelvo {

// Character-aware find: matches only where a character begins, counting from the scan's start, so
// a second byte that equals an ASCII letter, "\" or "|" is never matched on its own. A start
// below 1 counts as 1. With CaseRule::kIgnoreCase, ASCII letters compare without regard to case. An
// empty sought text is never found.
Position findText(const Text& text, const Text& sought, Position start = 1,
                  CaseRule caseRule = CaseRule::kMatchCase);

// Bytewise case-insensitive find for recognising hosts in pasted text: a match may begin at any
// byte, the second byte of a character included. A start of 0 (or below) counts as 1; a start
// beyond the text, an empty text or an empty sought text give kNotFound.
Position findNoCase(const Text& text, const Text& sought, Position start = 1);

// The text between the first left marker (from start) and the next right marker after it; empty
// when either is missing or either marker is empty. "#引号" in a marker stands for a double quote.
Text textBetween(const Text& text, const Text& left, const Text& right, Position start = 1,
                 CaseRule caseRule = CaseRule::kMatchCase);

// The text after the last occurrence of the marker; empty when it does not occur. A negative
// start -n takes the first occurrence at or after position n instead; a start n above 0 takes the
// last occurrence that begins at or before position size - n + 1 (1, the default, is anywhere).
Text textAfterLast(const Text& text, const Text& marker, Position start = 1,
                   CaseRule caseRule = CaseRule::kMatchCase);

// The value of the first header line that begins with the name: the text after the last
// "name: " in that line, or empty.
Text findHeaderValue(const Text& headerText, const Text& name);

}  // namespace quelvo
