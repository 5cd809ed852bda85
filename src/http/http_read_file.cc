#include "http/http_read_file.h"

#include "platform/http_transport.h"
#include "platform/url.h"
#include "text/find.h"

namespace quelvo {

ReadFileResult httpReadFile(HttpClient& client, const Text& url,
                            const std::function<bool(std::string_view)>& sink) {
  ReadFileResult result;
  if (url.empty()) return result;
  const Position hash = findText(url, Text("#"));
  const Text address =
      hash == kNotFound ? url : Text(url.view().substr(0, static_cast<std::size_t>(hash - 1)));
  if (!platform::splitUrl(address.view())) return result;

  platform::HttpRequest request;
  request.url = address.str();
  request.version = platform::HttpVersion::k10;
  request.userAgent = kReadFileAgent.str();
  request.headerLines = {"Accept: */*"};
  request.redirects = platform::RedirectPolicy::kFollow;
  request.cookies = platform::CookiePolicy::kClient;
  request.bodySink = sink;

  const platform::HttpResponse response = client.exchange(request);
  result.started = response.responded;
  result.status = response.status;
  result.complete = response.complete();
  result.size = response.bodySize;
  return result;
}

Bytes httpReadFile(HttpClient& client, const Text& url) {
  Bytes body;
  httpReadFile(client, url, [&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  return body;
}

}  // namespace quelvo
