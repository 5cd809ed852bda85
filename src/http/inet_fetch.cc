#include "http/inet_fetch.h"

#include <climits>
#include <string>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/headers.h"
#include "platform/url.h"
#include "text/find.h"
#include "text/trim.h"

namespace quelvo {
namespace {

// Lower-cases the ASCII letters, leaving both bytes of a two-byte character as they are.
Text lowerAscii(const Text& text) {
  std::string lower = text.str();
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lower[i]);
    if (isLeadByte(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      lower[i] = static_cast<char>(byte + 0x20);
    }
  }
  return Text(std::move(lower));
}

bool beginsWith(const Text& text, std::string_view prefix) {
  return text.view().starts_with(prefix);
}

// The leading decimal digits, 0 when there are none.
int leadingNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace

Text urlHost(const Text& url, bool keepPort) {
  Text address = lowerAscii(url);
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
    if (colon != std::string_view::npos) host = Text(host.view().substr(0, colon));
  }
  return host;
}

int urlPort(const Text& url) {
  const Text host = urlHost(url, true);
  const std::size_t colon = host.view().rfind(':');
  if (colon == std::string_view::npos) {
    return beginsWith(lowerAscii(url), "https") ? 443 : 80;
  }
  return leadingNumber(host.view().substr(colon + 1));
}

Text urlPath(const Text& url) {
  const Position hostAt = findText(url, urlHost(url), 1, true);
  const Position slash = findText(url, Text("/"), hostAt);
  if (slash == kNotFound) return Text("/");
  return Text(url.view().substr(static_cast<std::size_t>(slash - 1)));
}

Text agentFromHeaders(const Text& headerText) {
  if (findText(headerText, Text("User-Agent:"), 1, true) == kNotFound) return kInetAgent;
  const Text agent =
      trimSpaces(textBetween(headerText + "\r\n", Text("User-Agent:"), Text("\r\n")));
  if (!agent.empty()) return agent;
  return headerValue(headerText);
}

Bytes InetFetch(HttpClient& client, const Text& url, RequestOptions& options) {
  if (options.normaliseHeaderNames) options.headers = normaliseHeaderText(options.headers);
  const int method = normaliseMethod(options.method);
  const bool secure = lowerAscii(Text(url.view().substr(0, 8))) == Text("https://");

  platform::HttpRequest request;
  request.verb = methodVerb(method).str();
  request.userAgent = agentFromHeaders(options.headers).str();
  // The session's proxy serves the address's own protocol: for an https address every protocol,
  // for any other the http protocol only, which comes to the same proxy for this one request.
  request.proxy = options.proxy.str();

  // Every address is asked for at the host and port this fetch's splitting finds; a port of 0
  // stands for the scheme's default.
  const int port = urlPort(url);
  const std::string scheme = secure ? "https" : "http";
  request.url = scheme + "://" + urlHost(url).str() + ":" +
                std::to_string(port == 0 ? (secure ? 443 : 80) : port) + urlPath(url).str();
  if (!platform::splitUrl(request.url)) return Bytes();

  request.cookies =
      options.cookies ? platform::CookiePolicy::kNone : platform::CookiePolicy::kClient;
  request.redirects =
      options.noRedirect ? platform::RedirectPolicy::kStay : platform::RedirectPolicy::kFollow;

  if (options.addDefaultHeaders) {
    if (options.headers.empty()) options.headers = Text("Accept: */*");
    options.headers = completeDefaultHeaders(options.headers, url, method, false);
  }
  if (options.cookies && !options.cookies->empty()) {
    const Text cookies = cutAtLineBreak(*options.cookies);
    if (findText(cookies, Text("Cookie:")) == kNotFound) {
      options.headers += Text("\r\nCookie: ") + cookies;
    } else {
      options.headers += Text("\r\n") + cookies;
    }
  }
  request.headerLines = headerLinesOf(options.headers);

  if (method != 0) {
    request.body = options.bodyBytes.empty() ? options.bodyText.str() : options.bodyBytes.str();
  }

  platform::HttpResponse response = client.exchange(request);
  options.responseHeaders = Text(std::move(response.headerBlock));
  options.receivedCookies = collectSetCookies(options.responseHeaders);
  if (options.mergeReceivedCookies && options.cookies) {
    options.receivedCookies = mergeCookieText(*options.cookies, options.receivedCookies);
  }
  return Bytes(std::move(response.body));
}

Bytes InetFetch(HttpClient& client, const Text& url, bool noRedirect) {
  RequestOptions options;
  options.noRedirect = noRedirect;
  return InetFetch(client, url, options);
}

}  // namespace quelvo
