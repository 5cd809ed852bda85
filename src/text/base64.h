#pragma once

#include "text/text.h"

namespace quelvo {

// Decodes base64 in the standard alphabet. Spaces (ASCII and ideographic) and CR LF pairs are
// removed from the variable first, which keeps the cleaned text. Input without its padding gives
// zero bytes at the end for the missing positions; stripZeros removes them.
Bytes base64Decode(Text& text, bool stripZeros = false);

// Removes the zero bytes at the end.
Bytes stripTrailingZeroBytes(const Bytes& bytes);

// Standard base64 with padding (RFC 4648).
Text base64Encode(std::string_view bytes);

}  // namespace quelvo
