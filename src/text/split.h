#pragma once

#include <vector>

#include "text/text.h"

namespace quelvo {

// Splits at every separator found character-aware. An empty text gives no parts; two adjacent
// separators give an empty part; a separator at the very end gives no empty part after it.
std::vector<Text> splitText(const Text& text, const Text& separator);

Text joinTexts(const std::vector<Text>& parts, const Text& separator);

}  // namespace quelvo
