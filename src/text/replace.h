#pragma once

// Character-aware replacing.

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace quelvo {

// Every occurrence; also what a negative count means.
inline constexpr std::int64_t kAllOccurrences = -1;

// Replaces occurrences of find, scanning character by character from start, left to right,
// without overlaps and without searching a replacement again. Stops after count replacements.
// The text comes back unchanged when it or find is empty, when start lies beyond it or when count
// is 0. A start below 1 counts as 1.
Text replaceText(const Text& text, const Text& find, const Text& replacement = Text(),
                 Position start = 1, std::int64_t count = kAllOccurrences,
                 CaseRule caseRule = CaseRule::kMatchCase);

struct ReplacePair {
  Text find;
  Text replacement;
};

// Applies replaceText with each pair in turn (at most five, as the callers use it), each with the
// same count, start and case rule; by default ASCII letters compare without regard to case.
Text replacePairs(const Text& text, std::initializer_list<ReplacePair> pairs,
                  std::int64_t count = kAllOccurrences, Position start = 1,
                  CaseRule caseRule = CaseRule::kIgnoreCase);

}  // namespace quelvo
