#pragma once

#include "text/text.h"

namespace quelvo {

// Reads a decimal number from the start of a text, after turning full-width forms of ASCII
// characters into ASCII: leading white space, an optional sign, digits with an optional point
// and an optional exponent. Reading stops at the first character that does not fit; a text that
// does not begin with a number gives 0. The letter case and locale of the machine play no part.
double textToNumber(const Text& text);

}  // namespace quelvo
