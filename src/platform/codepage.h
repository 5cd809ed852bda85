#pragma once

// Conversions between code page 936 (GBK), UTF-8 and UTF-16: over the C library's iconv on
// Linux (codepage_linux.cc), over MultiByteToWideChar and WideCharToMultiByte on Windows
// (codepage_windows.cc), with the same results on both.
//
// They follow the rules the Windows conversions have with no flags, which the rest of the system
// relies on: no conversion ever fails or comes back empty for non-empty input. A byte sequence
// that is not valid in its encoding becomes U+FFFD (one for each maximal ill-formed piece; in GBK
// a lead byte and a trail byte without a character are one piece), and a character that the
// target cannot hold becomes the target's default character ("?" for GBK, U+FFFD for the Unicode
// forms). GBK's user-defined areas hold no characters, in either direction. Zero bytes and zero
// characters are converted like any other; callers that stop at the first zero do so themselves.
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

// Decodes bytes in any charset that the system's converter knows by the given name (as a page
// declares it, in any letter case): iconv's names on Linux; on Windows the usual names of the
// code pages that Windows has. Empty when there is no such charset.
std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes);

}  // namespace quelvo::platform
