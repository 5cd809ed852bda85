#include "http/http_read_file.h"

#include "platform/http_transport.h"
#include "text/find.h"

namespace quelvo {

ReadFileResult httpReadFile(const Text& url, const std::function<bool(std::string_view)>& sink) {
  ReadFileResult result;
  if (url.empty()) return result;
  const Position hash = findText(url, Text("#"));
  const Text address =
      hash == kNotFound ? url : Text(url.view().substr(0, static_cast<std::size_t>(hash - 1)));
  if (!platform::splitUrl(address.view())) return result;

  platform::HttpRequest request;
  request.url = address.str();
  request.http10 = true;
  request.userAgent = kReadFileAgent.str();
  request.headerLines = {"Accept: */*"};
  request.followRedirects = true;
  request.cookies = platform::CookiePolicy::kProcess;
  request.bodySink = sink;

  const platform::HttpResponse response = platform::performHttpRequest(request);
  result.started = response.responded;
  result.status = response.status;
  result.complete = response.complete();
  result.size = response.bodySize;
  return result;
}

Bytes httpReadFile(const Text& url) {
  Bytes body;
  httpReadFile(url, [&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  return body;
}

}  // namespace quelvo
