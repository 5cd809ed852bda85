#pragma once

// Addresses, split and resolved by the platform's own URL parser (curl's URL API on Linux; the
// system's on Windows). Only http and https are accepted.

#include <optional>
#include <string>
#include <string_view>

namespace quelvo::platform {

// The port is the written one or the scheme's default; path and query as written (path "/" when
// the address has none, query without its "?"). Scheme lower-cased.
struct UrlParts {
  std::string scheme;
  std::string host;
  long port = 0;
  std::string user;
  std::string password;
  std::string path;
  std::string query;
};

[[nodiscard]] std::optional<UrlParts> splitUrl(std::string_view url);

// Scheme, host and port: the unit to which server credentials are confined.
[[nodiscard]] inline std::string originOf(const UrlParts& parts) {
  return parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port);
}

// The absolute address that a Location value names, seen from base; empty when it is not an
// http or https address.
[[nodiscard]] std::optional<std::string> resolveUrl(std::string_view base,
                                                    std::string_view location);

}  // namespace quelvo::platform
