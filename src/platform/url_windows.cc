// Addresses split the way the libcurl edition splits them, so that both editions agree on what
// an address is: the system's own cracker accepts host names with spaces in them and ports past
// 65535, which curl refuses.

#include <string>
#include <string_view>

#include "platform/url.h"
#include "platform/wire_text.h"

namespace quelvo::platform {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Spaces and control bytes are never part of an address.
bool hasJunk(std::string_view url) {
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// A bracketed host such as [::1] may hold only hex digits, colons and dots inside its brackets.
// Any other host is refused when it contains a byte of kBad.
bool validHostName(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!isHex(c) && c != ':' && c != '.') return false;
    }
    return true;
  }
  static constexpr std::string_view kBad = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";
  return host.find_first_of(kBad) == std::string_view::npos;
}

}  // namespace

std::optional<UrlParts> splitUrl(std::string_view url) {
  if (url.find('\0') != std::string_view::npos || hasJunk(url)) return std::nullopt;
  const std::size_t colon = url.find("://");
  // colon == 0 and a first byte that is not a letter both fail, because a scheme must start with a
  // letter.
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
  UrlParts parts;
  for (char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme.push_back(lowerAscii(c));
  }
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;

  std::string_view rest = url.substr(colon + 3);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  // rest keeps its leading '/', '?' or '#', or is empty when the authority ends the address.
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // The first '@' splits the login off. So "a@b@h" leaves host "b@h", which validHostName refuses
  // because kBad holds '@'.
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    const std::string_view login = authority.substr(0, at);
    // The user is the part before the first colon and the password the part after it. For "u@h"
    // the user is "u" and the password stays empty.
    const std::size_t split = login.find(':');
    parts.user = std::string(login.substr(0, split));
    if (split != std::string_view::npos) parts.password = std::string(login.substr(split + 1));
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // For a bracketed host the colon is searched after the ']', so those inside [::1]:8080 are
  // skipped. Otherwise the last colon splits: "h:81" gives host "h" and port "81".
  const std::size_t portColon =
      authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.rfind(':');
  if (portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (!validHostName(host)) return std::nullopt;
  parts.host = std::string(host);
  // A trailing colon with no digits also leaves the port empty, so it takes the scheme's default.
  if (port.empty()) {
    parts.port = parts.scheme == "https" ? 443 : 80;
  } else {
    long value = 0;
    for (char c : port) {
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
      // The check runs after each digit, so value cannot overflow; "65536" is refused at its last
      // digit.
      if (value > 65535) return std::nullopt;
    }
    parts.port = value;
  }

  // The fragment is dropped before the query is split off: "/p?q#f" gives path "/p" and query "q".
  const std::size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  const std::size_t question = rest.find('?');
  parts.path = std::string(rest.substr(0, question));
  if (parts.path.empty()) parts.path = "/";
  if (question != std::string_view::npos) parts.query = std::string(rest.substr(question + 1));
  return parts;
}

}  // namespace quelvo::platform
