/*
 * Splits addresses by this fetch's own rules and runs the page fetch through the shared pipeline.
 * urlPort and urlPath both start from urlHost, which lower-cases the address and takes the host
 * between the scheme and the next slash. The Bytes overload is a GET that keeps only the body.
 */
#include "http/inet_fetch.h"

#include <climits>
#include <string>

#include "http/fetch_pipeline.h"
#include "http/headers.h"
#include "text/ascii.h"
#include "text/find.h"
#include "text/trim.h"

namespace quelvo {
namespace {

bool beginsWith(const Text& text, std::string_view prefix) {
  return text.view().starts_with(prefix);
}

// The leading decimal digits, 0 when there are none.
int leadingNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Capped once past INT_MAX, so a digit run longer than an int can hold gives INT_MAX.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace

Text urlHost(const Text& url, bool keepPort) {
  Text address = ascii::lowerLetters(url);
  if (!address.view().ends_with("/")) address += "/";
  Text host;
  if (beginsWith(address, "https://")) {
    host = textBetween(address, Text("https://"), Text("/"));
  } else {
    if (findText(address, Text("http://")) == kNotFound) address = Text("http://") + address;
    host = textBetween(address, Text("http://"), Text("/"));
  }
  if (!keepPort) {
    const std::size_t colon = host.view().find(':');
    // Everything from the first colon on is dropped, so "a.com:8080" becomes "a.com".
    if (colon != std::string_view::npos) host = Text(host.view().substr(0, colon));
  }
  return host;
}

int urlPort(const Text& url) {
  const Text host = urlHost(url, true);
  const std::size_t colon = host.view().rfind(':');
  if (colon == std::string_view::npos) {
    return beginsWith(ascii::lowerLetters(url), "https") ? 443 : 80;
  }
  // A port with no leading digits gives 0.
  return leadingNumber(host.view().substr(colon + 1));
}

Text urlPath(const Text& url) {
  // urlHost is lower-cased, so the search ignores case to find the host in the original address;
  // Positions count from 1.
  const Position hostAt = findText(url, urlHost(url), 1, CaseRule::kIgnoreCase);
  const Position slash = findText(url, Text("/"), hostAt);
  if (slash == kNotFound) return Text("/");
  return Text(url.view().substr(static_cast<std::size_t>(slash - 1)));
}

Text agentFromHeaders(const Text& headerText, const Text& fallback) {
  if (findText(headerText, Text("User-Agent:"), 1, CaseRule::kIgnoreCase) == kNotFound)
    return fallback;
  // CR LF is appended so that a User-Agent line at the very end of the text still has an end.
  const Text agent =
      trimSpaces(textBetween(headerText + "\r\n", Text("User-Agent:"), Text("\r\n")));
  if (!agent.empty()) return agent;
  return headerValue(headerText);
}

namespace {

// The shared default lines, without the agent: that comes from the header text.
constexpr DefaultLine kInetDefaults[] = {
    {"Accept:", "Accept: */*"},
    {"Referer:", "Referer: ", DefaultLine::When::kAlways, true},
    {"Accept-Language:", "Accept-Language: zh-cn"},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded",
     DefaultLine::When::kPostOnly},
};

// The session's proxy serves the address's own protocol: for an https address every protocol,
// for any other the http protocol only, which comes to the same proxy for this one request. No
// time-outs of its own: the client's stall limit applies.
constexpr FetchProfile kInetProfile{
    .defaultLines = kInetDefaults,
    .recipe = HeaderRecipe::kNormaliseThenDefaults,
    .cookies = CookieRule::kAppendLine,
    .lines = HeaderLineRule::kAsComposed,
    .agentSource = AgentSource::kHeaderTextOrFixed,
    .agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
    .body = BodyRule::kNotForGet,
    .address = AddressRule::kInetSplitting,
    .store = StoreRule::kClientWithoutCookies,
    .following = platform::RedirectPolicy::kFollow,
};

}  // namespace

FetchResult InetFetch(HttpClient& client, const Text& url, const RequestOptions& options) {
  FetchInput input;
  input.url = url;
  input.options = options;
  return runFetch(client, kInetProfile, input);
}

Bytes InetFetch(HttpClient& client, const Text& url, bool noRedirect) {
  RequestOptions options;
  options.noRedirect = noRedirect;
  return InetFetch(client, url, options).body;
}

}  // namespace quelvo
