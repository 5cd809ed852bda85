#pragma once

#include "text/text.h"

namespace quelvo {

// Removes ASCII spaces and ideographic spaces (0xA1 0xA1) from both ends, character-aware. Tabs
// and line breaks stay.
Text trimSpaces(const Text& text);

}  // namespace quelvo
