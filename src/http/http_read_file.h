#pragma once

// The fetch of the media: a GET over HTTP/1.0 with redirects followed, the body delivered piece
// by piece as it arrives, so that it can go to disk without being held in memory.
//
// The request carries the agent "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)" and
// "Accept: */*" and nothing about caching. The address is cut at its first "#"; a user name and
// password written in it are sent as Basic credentials to that address. Cookies go through the
// client's own cookie store. There is no time-out of the caller's: connecting and every pause
// of the transfer are limited to 30 seconds each. Certificates are verified.

#include <cstdint>
#include <functional>
#include <string_view>

#include "http/http_client.h"
#include "text/text.h"

namespace quelvo {

inline const Text kReadFileAgent{"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"};

struct ReadFileResult {
  // A response arrived (whatever its status).
  bool started = false;
  long status = 0;
  // Its whole body came: the announced length was honoured and no transfer error cut it.
  bool complete = false;
  // Bytes handed to the sink.
  std::uint64_t size = 0;
};

// Fetches url, handing each piece of the body to sink as it arrives; a sink that returns false
// stops the transfer (the result is then not complete). An empty address, or one that cannot be
// split, makes no request.
ReadFileResult httpReadFile(HttpClient& client, const Text& url,
                            const std::function<bool(std::string_view)>& sink);

// The whole body, or the bytes received before the transfer failed; empty when nothing came.
Bytes httpReadFile(HttpClient& client, const Text& url);

}  // namespace quelvo
