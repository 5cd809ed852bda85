#include "http/win_http_fetch.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/headers.h"
#include "platform/codepage.h"
#include "platform/http_transport.h"
#include "platform/url.h"
#include "script/regex_object.h"
#include "text/ascii.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/literals.h"
#include "text/replace.h"
#include "text/split.h"

namespace quelvo {
namespace {

struct DefaultLine {
  std::string_view probe;
  std::string_view line;
  bool postOnly;
};

constexpr std::array<DefaultLine, 6> kDefaultLines = {{
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
     false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n", false},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", true},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n", false},
}};

constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr std::size_t kCharsetProbeLength = 1024;

// Whether the address has no path: nothing, or a query or a fragment, directly after the host.
bool hasEmptyPath(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  return end == std::string_view::npos || url[end] != '/';
}

Text composeHeaderText(const WinHttpOptions& options, int method, const Text& cookies) {
  Text text;
  if (!options.headers.empty()) text = options.headers + "\r\n";
  if (options.addDefaultHeaders) {
    for (const DefaultLine& row : kDefaultLines) {
      if (row.postOnly && method != 1) continue;
      if (findText(text, Text(row.probe), 1, true) == kNotFound) text += row.line;
    }
  }
  if (options.normaliseHeaderNames) text = normaliseHeaderText(text);
  if (findText(text, Text("Connection")) != kNotFound &&
      findHeaderValue(text, Text("Connection")) == Text("keep-alive")) {
    text = replaceText(text, Text("Connection: keep-alive\r\n"));
  }
  if (findText(text, Text("Cookie:"), 1, true) == kNotFound && !cookies.empty()) {
    if (findText(cookies, Text("Cookie:"), 1, true) != kNotFound) {
      text += Text("\r\n") + cookies + "\r\n";
    } else {
      text += Text("\r\nCookie: ") + cookies + "\r\n";
    }
  }
  return text;
}

// The failure text for an exchange that brought no response.
const Text& failureText(platform::HttpFailure failure) {
  switch (failure) {
    case platform::HttpFailure::kCertificate:
      return kFailCertificate;
    case platform::HttpFailure::kNoResponse:
    case platform::HttpFailure::kTimeout:
    case platform::HttpFailure::kReceive:
    case platform::HttpFailure::kTooManyRedirects:
    case platform::HttpFailure::kAborted:
      return kFail712;
    default:
      return kFail711;
  }
}

}  // namespace

Text WinHttpFetch(HttpClient& client, const Text& url, WinHttpOptions& options) {
  RegexObject charsetProbe;
  const int method = normaliseMethod(options.method);
  const Text cookies = cutAtLineBreak(options.cookies.value_or(Text()));

  if (!client.available()) {
    options.statusText = kFail700;
    return Text();
  }
  const std::optional<platform::UrlParts> parts = platform::splitUrl(url.view());
  if (!parts) {
    options.statusText = kFail701;
    return Text();
  }
  std::string requestPath = "/";
  if (!hasEmptyPath(url.view())) {
    requestPath = parts->path.empty() ? "/" : parts->path;
    if (!parts->query.empty()) requestPath += "?" + parts->query;
  }

  platform::HttpRequest request;
  request.verb = methodVerb(method).str();
  request.url =
      parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) + requestPath;
  // The session's proxy list names the proxy for the address's own protocol.
  request.proxy = options.proxy.str();
  const std::chrono::milliseconds t(
      options.timeoutSeconds > 0 ? static_cast<long long>(options.timeoutSeconds) * 1000 : 30000);
  request.connectTimeout = t;
  request.idleTimeout = t;
  if (!options.serverUser.empty() && !options.serverPassword.empty()) {
    request.serverCredentials =
        platform::Credentials{options.serverUser.str(), options.serverPassword.str()};
  }
  if (!options.proxyUser.empty() && !options.proxyPassword.empty()) {
    request.proxyCredentials =
        platform::Credentials{options.proxyUser.str(), options.proxyPassword.str()};
  }
  // Without cookies of the caller the stack keeps none; with them, cookies that redirects set
  // travel along the redirects of this one call.
  request.cookies =
      cookies.empty() ? platform::CookiePolicy::kNone : platform::CookiePolicy::kPerRequest;
  request.redirects = options.noRedirect ? platform::RedirectPolicy::kStay
                                         : platform::RedirectPolicy::kFollowSameOrUp;

  // A line with a lone CR, LF or NUL in it would be read as more than one header by a server:
  // such a header text is refused.
  const Text headerText = composeHeaderText(options, method, cookies);
  for (const Text& line : splitText(headerText, Text("\r\n"))) {
    if (hasLineBreak(line)) {
      options.statusText = kFail710;
      return Text();
    }
  }
  request.headerLines = headerLinesOf(headerText);

  const Bytes& body = options.bodyBytes.empty() ? textToBytes(options.bodyText) : options.bodyBytes;
  if (!body.empty() || method == 1 || method == 3) request.body = body.str();

  platform::HttpResponse response = client.exchange(request);
  if (!response.responded) {
    options.statusText = failureText(response.failure);
    return Text();
  }
  if (response.failure != platform::HttpFailure::kNone) options.statusText = kFail713;

  options.responseHeaders = Text(std::move(response.headerBlock));
  const std::string_view block = options.responseHeaders.view();
  const std::size_t statusEnd = block.size() > 9 ? block.find("\r\n", 9) : std::string_view::npos;
  options.statusText =
      statusEnd == std::string_view::npos ? Text() : Text(block.substr(9, statusEnd - 9));
  options.receivedCookies = collectSetCookies(options.responseHeaders);
  for (const Text& line : splitText(options.responseHeaders, Text("\r\n"))) {
    if (line.size() >= 10 && ascii::equalBytes(line.data(), "Location: ", 10, true)) {
      options.location = Text(line.view().substr(10));
    }
    client.pumpEvents();
  }

  if (options.mergeReceivedCookies && options.cookies && !options.cookies->empty()) {
    options.receivedCookies = mergeCookieText(*options.cookies, options.receivedCookies);
  }

  options.responseBody = Bytes(std::move(response.body));
  Text page = bytesToText(options.responseBody);

  if (charsetProbe.execute(Text(kCharsetPattern),
                           Text(page.view().substr(0, kCharsetProbeLength)))) {
    const Text charset = charsetProbe.subMatchText(1, 1);
    if (!charset.empty() && charset != Text("gbk") && charset != Text("gb2312")) {
      // A charset that the converter does not know leaves the page text as it was.
      if (std::optional<std::u16string> decoded =
              platform::decodeCharset(charset.view(), options.responseBody.view())) {
        page = utf16ToText(*decoded);
      }
    }
    client.pumpEvents();
  }

  client.pumpEvents();
  return page;
}

Text WinHttpFetch(HttpClient& client, const Text& url, const Text& headers) {
  WinHttpOptions options;
  options.headers = headers;
  return WinHttpFetch(client, url, options);
}

}  // namespace quelvo
