#include "http/request_object_fetch.h"

#include <string>
#include <utility>
#include <vector>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/headers.h"
#include "platform/http_transport.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/find.h"
#include "text/replace.h"
#include "text/split.h"

namespace quelvo {
namespace {

// The request headers in the order they were set. Setting a name that is already there replaces
// its value in place; a header without a name is refused.
class RequestHeaders {
 public:
  void set(const Text& name, const Text& value) {
    if (name.empty()) return;
    const std::string line = name.str() + ": " + cutAtLineBreak(value).str();
    for (auto& [existing, text] : lines_) {
      if (existing.size() == name.size() &&
          ascii::equalBytes(existing.data(), name.data(), name.size(), true)) {
        text = line;
        return;
      }
    }
    lines_.emplace_back(name.str(), line);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& entry : lines_) out.push_back(entry.second);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace

Bytes RequestObjectFetch(HttpClient& client, const Text& url, RequestObjectOptions& options) {
  const int method = normaliseMethod(options.method);
  RequestObject fresh;
  RequestObject& object = options.requestObject ? *options.requestObject : fresh;

  if (options.timeoutSeconds != -1) {
    const std::chrono::milliseconds t(options.timeoutSeconds >= 1
                                          ? static_cast<long long>(options.timeoutSeconds) * 1000
                                          : 15000);
    object.connectTimeout = t;
    object.idleTimeout = t;
  }
  if (!options.proxy.empty()) object.proxy = options.proxy;
  if (options.noRedirect) object.followRedirects = false;

  if (options.addDefaultHeaders) {
    options.headers = completeDefaultHeaders(options.headers, url, method, true);
  }
  if (options.normaliseHeaderNames) options.headers = normaliseHeaderText(options.headers);

  platform::HttpRequest request;
  request.verb = methodVerb(method).str();
  request.url = url.str();
  request.proxy = object.proxy.str();
  request.connectTimeout = object.connectTimeout;
  request.idleTimeout = object.idleTimeout;
  request.redirects = object.followRedirects ? platform::RedirectPolicy::kFollowSameOrUp
                                             : platform::RedirectPolicy::kStay;

  RequestHeaders headers;
  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    if (options.credentialFlags == 1) {
      // Proxy credentials go to the proxy only: with a plain request and with the CONNECT of a
      // tunnel, never through the tunnel to the server.
      const Text credentials = options.proxyUser + ":" + options.proxyPassword;
      request.proxyHeaderLines.push_back("Proxy-Authorization: Basic " +
                                         base64Encode(credentials.view()).str());
    } else if (options.credentialFlags == 0) {
      request.serverCredentials =
          platform::Credentials{options.proxyUser.str(), options.proxyPassword.str()};
    }
  }
  if (options.cookies) {
    if (!options.cookies->empty() &&
        findText(*options.cookies, Text("Cookie:"), 1, true) != kNotFound) {
      *options.cookies =
          replaceText(*options.cookies, Text("Cookie:"), Text(), 1, kAllOccurrences, false);
    }
    headers.set(Text("Cookie"), *options.cookies);
  }
  if (findText(options.headers, Text("\r\n")) == kNotFound) {
    headers.set(headerName(options.headers), headerValue(options.headers));
  } else {
    for (const Text& line : splitText(options.headers, Text("\r\n"))) {
      if (line.empty()) continue;
      const Text name = headerName(line);
      const Text value = headerValue(line);
      if (name == Text("Connection") && value == Text("keep-alive")) continue;
      headers.set(name, value);
    }
  }
  request.headerLines = headers.lines();

  if (!options.bodyBytes.empty()) {
    request.body = options.bodyBytes.str();
  } else if (!options.bodyText.empty() || method == 1 || method == 3) {
    request.body = options.bodyText.str();
  }

  platform::HttpResponse response = client.exchange(request);
  Bytes body;
  options.responseHeaders = Text();
  options.status = 0;
  if (response.responded) {
    body = Bytes(std::move(response.body));
    const std::size_t statusEnd = response.headerBlock.find("\r\n");
    options.responseHeaders =
        Text(statusEnd == std::string::npos ? std::string()
                                            : response.headerBlock.substr(statusEnd + 2));
    options.status = static_cast<int>(response.status);
  }
  options.receivedCookies = collectSetCookies(options.responseHeaders);
  if (options.mergeReceivedCookies && options.cookies) {
    options.receivedCookies = mergeCookieText(*options.cookies, options.receivedCookies);
  }
  return body;
}

Bytes RequestObjectFetch(HttpClient& client, const Text& url, const Text& headers) {
  RequestObjectOptions options;
  options.headers = headers;
  return RequestObjectFetch(client, url, options);
}

}  // namespace quelvo
