#pragma once

// Helpers the fetches share for turning header texts into the lines the transport sends.

#include <string>
#include <vector>

#include "text/text.h"

namespace quelvo {

// The text up to its first CR, LF or NUL: what of a value may go into one header line.
Text cutAtLineBreak(const Text& text);

// Whether the text holds a CR, LF or NUL.
bool hasLineBreak(const Text& text);

// The non-empty lines of a header text, split at CR LF.
std::vector<std::string> headerLinesOf(const Text& headerText);

}  // namespace quelvo
