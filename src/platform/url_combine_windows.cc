// Redirect targets resolved by the system's URL combiner. Kept apart from the WinHTTP code: the
// WinInet header that declares the combiner and the WinHTTP header cannot be included together.

// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <string>
#include <string_view>

#include "platform/url.h"

namespace quelvo::platform {
namespace {

// Curl's way with a Location value: spaces become %20 before the query and + within it; control
// bytes and bytes of 0x80 and above are percent-encoded. The address is then plain ASCII.
std::string encodeLocation(std::string_view location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  bool inQuery = false;
  for (char c : location) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '?') inQuery = true;
    if (c == ' ') {
      out += inQuery ? "+" : "%20";
    } else if (byte < 0x20 || byte >= 0x7F) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::wstring widenAscii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::optional<std::string> resolveUrl(std::string_view base, std::string_view location) {
  if (location.find('\0') != std::string_view::npos || !splitUrl(base)) return std::nullopt;
  const std::wstring from = widenAscii(base);
  const std::wstring to = widenAscii(encodeLocation(location));
  DWORD size = static_cast<DWORD>(from.size() + to.size() + 64);
  std::wstring combined(size, L'\0');
  BOOL done = InternetCombineUrlW(from.c_str(), to.c_str(), combined.data(), &size, ICU_NO_ENCODE);
  if (!done && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    combined.assign(size + 1, L'\0');
    done = InternetCombineUrlW(from.c_str(), to.c_str(), combined.data(), &size, ICU_NO_ENCODE);
  }
  if (!done) return std::nullopt;
  combined.resize(size);
  std::string result;
  result.reserve(combined.size());
  for (wchar_t unit : combined) {
    if (unit > 0x7F) return std::nullopt;
    result.push_back(static_cast<char>(unit));
  }
  const std::optional<UrlParts> parts = splitUrl(result);
  if (!parts) return std::nullopt;
  // An address with nothing after its host names the root, as curl writes it.
  const std::size_t authority = result.find("://") + 3;
  if (result.find_first_of("/?#", authority) == std::string::npos) result += "/";
  return result;
}

}  // namespace quelvo::platform
