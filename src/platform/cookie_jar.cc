#include "platform/cookie_jar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <tuple>

#include "platform/wire_text.h"

namespace quelvo::platform {
namespace {

using Clock = CookieJar::Clock;

std::string lowerCased(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerAscii(c); });
  return lower;
}

// Spaces and tabs only: a cookie's line has lost its line break already, and a CR left inside it
// makes the cookie one to refuse, not one to trim.
std::string_view trimSpacesAndTabs(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool hasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A host given as dotted IPv4 or as an IPv6 address (bracketed or not): such a host is never the
// tail of a cookie's domain, since "2.3.4" is no domain that 1.2.3.4 belongs to.
bool isIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos || host.starts_with('[')) return true;
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || error != std::errc() ||
        end != part.data() + part.size() || value > 255) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Whether a lower-case host lies in a cookie's domain (the domain itself or one below it).
bool domainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return !isIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
         requestPath[cookiePath.size()] == '/';
}

// The directory of the request's path: the path a cookie gets when it names none.
std::string defaultPath(std::string_view requestPath) {
  if (!requestPath.starts_with('/')) return "/";
  const std::size_t lastSlash = requestPath.rfind('/');
  return lastSlash == 0 ? std::string("/") : std::string(requestPath.substr(0, lastSlash));
}

// Seconds since the epoch as a time point, held at the clock's range: a server may name a
// date that a clock of nanoseconds cannot hold.
Clock::time_point clampedTime(std::int64_t secondsSinceEpoch) {
  using Seconds = std::chrono::seconds;
  const auto limit =
      std::chrono::duration_cast<Seconds>(Clock::time_point::max().time_since_epoch()).count() - 1;
  if (secondsSinceEpoch >= limit) return Clock::time_point::max();
  if (secondsSinceEpoch <= -limit) return Clock::time_point::min();
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Seconds(secondsSinceEpoch)));
}

// The number that a token of a cookie-date starts with: minDigits to maxDigits digits, followed
// by nothing or by a non-digit.
std::optional<int> leadingNumber(std::string_view token, std::size_t minDigits,
                                 std::size_t maxDigits, std::size_t* used = nullptr) {
  std::size_t digits = 0;
  int value = 0;
  for (; digits < token.size() && isDigit(token[digits]); ++digits) {
    if (digits == maxDigits) return std::nullopt;
    value = value * 10 + (token[digits] - '0');
  }
  if (digits < minDigits) return std::nullopt;
  if (used != nullptr) *used = digits;
  return value;
}

// A time "h:m:s" of one or two digits each, perhaps followed by a non-digit.
std::optional<std::array<int, 3>> readTime(std::string_view token) {
  std::array<int, 3> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t used = 0;
    const auto value = leadingNumber(token, 1, 2, &used);
    if (!value) return std::nullopt;
    fields[i] = *value;
    token.remove_prefix(used);
    if (i < 2) {
      if (!token.starts_with(':')) return std::nullopt;
      token.remove_prefix(1);
    }
  }
  return fields;
}

std::optional<int> readMonth(std::string_view token) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return std::nullopt;
  const std::string prefix = lowerCased(token.substr(0, 3));
  for (int i = 0; i < 12; ++i) {
    if (prefix == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

// The cookie-date of an Expires attribute, read as browsers read it: tokens between delimiters,
// each taken as the first of time, day, month and year still missing that it fits.
std::optional<Clock::time_point> parseCookieDate(std::string_view text) {
  const auto delimiter = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
  };
  std::optional<std::array<int, 3>> time;
  std::optional<int> day, month, year;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && delimiter(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !delimiter(text[at])) ++at;
    const std::string_view token = text.substr(start, at - start);
    if (token.empty()) continue;
    if (!time && (time = readTime(token))) continue;
    if (!day && (day = leadingNumber(token, 1, 2))) continue;
    if (!month && (month = readMonth(token))) continue;
    if (!year) year = leadingNumber(token, 2, 4);
  }
  if (!time || !day || !month || !year) return std::nullopt;
  if (*year >= 70 && *year <= 99) *year += 1900;
  if (*year >= 0 && *year <= 69) *year += 2000;
  const auto [hour, minute, second] = *time;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (*year < 1601 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return clampedTime(days * 86400 + hour * 3600 + minute * 60 + second);
}

// A Max-Age value: an optional '-' and digits only. A count beyond any clock is held at one that
// is still far beyond it, so that adding it to the present cannot overflow.
std::optional<std::int64_t> parseMaxAge(std::string_view text) {
  static constexpr std::int64_t kFarBeyond = 1'000'000'000'000'000;
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) value = std::min(value * 10 + (c - '0'), kFarBeyond);
  return negative ? -value : value;
}

}  // namespace

void CookieJar::storeFrom(const UrlParts& address, std::string_view headerBlock,
                          Clock::time_point now) {
  static constexpr std::string_view kName = "set-cookie:";
  std::lock_guard lock(mutex_);
  std::size_t taken = 0;
  while (!headerBlock.empty() && taken < kMaxPerResponse) {
    const std::size_t end = headerBlock.find('\n');
    std::string_view line = headerBlock.substr(0, end);
    headerBlock.remove_prefix(end == std::string_view::npos ? headerBlock.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (startsWithNoCase(line, kName)) {
      ++taken;
      storeOne(address, line.substr(kName.size()), now);
    }
  }
  // Expired cookies go first, so that the bound only ever removes live ones.
  std::erase_if(cookies_, [&](const Cookie& c) { return c.expires <= now; });
  while (cookies_.size() > kMaxCookies) {
    const auto evictionKey = [](const Cookie& c) {
      return std::tuple(c.persistent ? c.expires : Clock::time_point::max(), !c.persistent,
                        c.order);
    };
    cookies_.erase(std::min_element(
        cookies_.begin(), cookies_.end(),
        [&](const Cookie& a, const Cookie& b) { return evictionKey(a) < evictionKey(b); }));
  }
}

void CookieJar::storeOne(const UrlParts& address, std::string_view line, Clock::time_point now) {
  // The attributes count as well: a line of any length would let a path of any length in.
  if (line.size() > kMaxSetCookieLine) return;
  const std::size_t pairEnd = line.find(';');
  const std::string_view pair = line.substr(0, pairEnd);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = trimSpacesAndTabs(pair.substr(0, equals));
  cookie.value = trimSpacesAndTabs(pair.substr(equals + 1));
  if (cookie.name.empty() || hasControlBytes(cookie.name) || hasControlBytes(cookie.value) ||
      cookie.name.size() + cookie.value.size() > kMaxNameAndValue) {
    return;
  }

  std::optional<Clock::time_point> expires;
  std::optional<std::int64_t> maxAge;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::string_view attributes =
      pairEnd == std::string_view::npos ? std::string_view() : line.substr(pairEnd + 1);
  while (!attributes.empty()) {
    const std::size_t end = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, end);
    attributes.remove_prefix(end == std::string_view::npos ? attributes.size() : end + 1);
    const std::size_t split = attribute.find('=');
    const std::string_view name = trimSpacesAndTabs(attribute.substr(0, split));
    const std::string_view value = split == std::string_view::npos
                                       ? std::string_view()
                                       : trimSpacesAndTabs(attribute.substr(split + 1));
    if (equalsNoCase(name, "expires")) {
      if (auto date = parseCookieDate(value)) expires = date;
    } else if (equalsNoCase(name, "max-age")) {
      if (auto seconds = parseMaxAge(value)) maxAge = seconds;
    } else if (equalsNoCase(name, "domain")) {
      std::string_view bare = value;
      if (bare.starts_with('.')) bare.remove_prefix(1);
      if (!bare.empty()) domain = lowerCased(bare);
    } else if (equalsNoCase(name, "path")) {
      if (value.starts_with('/')) path = std::string(value);
    } else if (equalsNoCase(name, "secure")) {
      cookie.secure = true;
    }
  }

  const bool secureOrigin = address.scheme == "https";
  if (cookie.secure && !secureOrigin) return;

  const std::string host = lowerCased(address.host);
  if (domain && *domain != host) {
    // A name without a dot stands for a public suffix ("com"), under which any site could set
    // cookies for all the others; an IP address has no parent domains at all.
    if (domain->find('.') == std::string::npos || !domainMatches(host, *domain)) return;
    cookie.domain = std::move(*domain);
    cookie.hostOnly = false;
  } else {
    // A Domain equal to an IP address host changes nothing: no other host lies below it.
    cookie.domain = host;
    cookie.hostOnly = !domain || isIpAddress(host);
  }
  cookie.path = path ? std::move(*path) : defaultPath(address.path);

  if (maxAge) {
    cookie.persistent = true;
    cookie.expires =
        *maxAge <= 0
            ? Clock::time_point::min()
            : clampedTime(
                  std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() +
                  *maxAge);
  } else if (expires) {
    cookie.persistent = true;
    cookie.expires = *expires;
  } else {
    cookie.expires = Clock::time_point::max();
  }

  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.hostOnly == cookie.hostOnly &&
           c.path == cookie.path;
  });
  if (!secureOrigin) {
    // A page read in the clear may not overwrite or delete what was set over a secure channel.
    const bool shadowsSecure = std::any_of(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
      return c.secure && c.name == cookie.name && c.domain == cookie.domain &&
             c.path == cookie.path;
    });
    if (shadowsSecure) return;
  }
  const bool expired = cookie.expires <= now;
  if (same != cookies_.end()) {
    if (expired) {
      cookies_.erase(same);
    } else {
      cookie.order = same->order;
      *same = std::move(cookie);
    }
  } else if (!expired) {
    cookie.order = nextOrder_++;
    cookies_.push_back(std::move(cookie));
  }
}

std::string CookieJar::cookieLineFor(const UrlParts& address, Clock::time_point now) const {
  const std::string host = lowerCased(address.host);
  const std::string_view path = address.path.empty() ? std::string_view("/") : address.path;
  const bool secureChannel = address.scheme == "https";

  std::lock_guard lock(mutex_);
  std::vector<const Cookie*> chosen;
  for (const Cookie& c : cookies_) {
    if (c.expires <= now || (c.secure && !secureChannel)) continue;
    if (c.hostOnly ? c.domain != host : !domainMatches(host, c.domain)) continue;
    if (pathMatches(path, c.path)) chosen.push_back(&c);
  }
  // The most specific cookies first, as libcurl orders them, so that both editions send one line.
  std::sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
    return std::tuple(b->path.size(), b->domain.size(), b->name.size(), a->order) <
           std::tuple(a->path.size(), a->domain.size(), a->name.size(), b->order);
  });

  std::string line;
  std::size_t sent = 0;
  for (const Cookie* c : chosen) {
    const std::size_t added = (sent > 0 ? 2 : 0) + c->name.size() + 1 + c->value.size();
    // Like libcurl, the line ends at the first cookie that does not fit, so that what is sent is
    // always a prefix of the ordered list.
    if (sent == kMaxSent || line.size() + added > kMaxLineLength) break;
    if (sent++ > 0) line += "; ";
    line += c->name;
    line += '=';
    line += c->value;
  }
  return line;
}

void CookieJar::clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

}  // namespace quelvo::platform
