// Addresses split and resolved by curl's URL API.

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "platform/url.h"
#include "platform/wire_text.h"

namespace quelvo::platform {
namespace {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// The value is copied out of curl's allocation, which CurlText frees on return. A failed get or a
// null value gives nullopt, so each caller picks its own default with value_or.
std::optional<std::string> urlPart(CURLU* url, CURLUPart what, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, what, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  CurlText owned(value);
  return std::string(owned.get());
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::optional<UrlParts> splitUrl(std::string_view url) {
  // An embedded NUL would cut the C string that curl receives, so such input is refused outright.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string address(url);
  // CURLU_PATH_AS_IS keeps dot segments such as /a/../b as written instead of folding them.
  if (curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  UrlParts parts;
  std::optional<std::string> scheme = urlPart(handle.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = urlPart(handle.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT has curl report the scheme's port when none is written, for example 443 for
  // an https address without a port.
  std::optional<std::string> port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty() || !port) return std::nullopt;
  parts.scheme = *scheme;
  for (char& c : parts.scheme) c = lowerAscii(c);
  if (!isWebScheme(parts.scheme)) return std::nullopt;
  parts.host = *host;
  // strtol only reads the digits that curl returned for the port.
  parts.port = std::strtol(port->c_str(), nullptr, 10);
  parts.user = urlPart(handle.get(), CURLUPART_USER).value_or(std::string());
  parts.password = urlPart(handle.get(), CURLUPART_PASSWORD).value_or(std::string());
  parts.path = urlPart(handle.get(), CURLUPART_PATH).value_or(std::string("/"));
  parts.query = urlPart(handle.get(), CURLUPART_QUERY).value_or(std::string());
  return parts;
}

std::optional<std::string> resolveUrl(std::string_view base, std::string_view location) {
  if (location.find('\0') != std::string_view::npos) return std::nullopt;
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string from(base);
  const std::string to(location);
  // The base is set first and the location second, on one handle, so that curl resolves a relative
  // location against the base. CURLU_URLENCODE with CURLU_ALLOW_SPACE lets a location with spaces
  // through, encoded instead of refused.
  if (curl_url_set(handle.get(), CURLUPART_URL, from.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, to.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = urlPart(handle.get(), CURLUPART_SCHEME);
  // Only http and https results pass, as in splitUrl; a location naming another scheme gives
  // nullopt.
  if (!scheme || !isWebScheme(*scheme)) return std::nullopt;
  return urlPart(handle.get(), CURLUPART_URL);
}

}  // namespace quelvo::platform
