#pragma once

// Conversions between code page 936 (GBK), UTF-8 and UTF-16, over the C library's iconv.
//
// They follow the rules the Windows conversions have with no flags, which the rest of the system
// relies on: no conversion ever fails or comes back empty for non-empty input, and no character
// is dropped. A byte sequence that is not valid in its encoding becomes U+FFFD (for UTF-8 one for
// each maximal ill-formed piece, for GBK one for each byte the code page refuses), and a
// character that the target cannot hold becomes the target's default character ("?" for GBK,
// U+FFFD for the Unicode forms). Zero bytes and zero characters are converted like any other;
// callers that stop at the first zero do so themselves.
//
// The text layer asks decodeGbk and encodeGbk once for all characters of the code page and keeps
// the answers (text/encoding.h); everyday conversions do not come here.

#include <optional>
#include <string>
#include <string_view>

namespace quelvo::platform {

std::u16string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u16string_view utf16);

std::u16string decodeGbk(std::string_view gbk);
std::string encodeGbk(std::u16string_view utf16);

// Decodes bytes in any charset that iconv knows by the given name (as a page declares it, in any
// letter case). Empty when iconv has no such charset.
std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes);

}  // namespace quelvo::platform
