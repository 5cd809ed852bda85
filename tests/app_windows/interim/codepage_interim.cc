// Until the Windows build of the core lands: the code-page conversions over the system's own
// calls, with code page 936 named, so that the window tests run the real text layer.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace quelvo::platform {
namespace {

std::u16string decode(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

std::string encode(UINT codePage, std::u16string_view units) {
  if (units.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  const int length = WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(codePage, 0, wide, size, bytes.data(), length, nullptr, nullptr);
  }
  return bytes;
}

}  // namespace

std::u16string decodeUtf8(std::string_view utf8) { return decode(CP_UTF8, utf8); }
std::string encodeUtf8(std::u16string_view utf16) { return encode(CP_UTF8, utf16); }
std::u16string decodeGbk(std::string_view gbk) { return decode(936, gbk); }
std::string encodeGbk(std::u16string_view utf16) { return encode(936, utf16); }

std::optional<std::u16string> decodeCharset(std::string_view, std::string_view) {
  return std::nullopt;
}

}  // namespace quelvo::platform
