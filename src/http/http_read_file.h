#pragma once

// The fetch of the media: a GET over HTTP/1.0 with redirects followed, the body delivered piece
// by piece as it arrives, so that it can go to disk without being held in memory.
//
// The request carries the agent "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)" and
// "Accept: */*" and nothing about caching. The address is cut at its first "#"; a user name and
// password written in it are sent as Basic credentials to that address. Cookies go through the
// client's own cookie store. There is no time-out of the caller's: connecting and every pause
// of the transfer are limited by the client's stall limit. Certificates are verified.

#include <functional>
#include <string_view>

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

inline const Text kReadFileAgent{"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"};

using BodySink = std::function<bool(std::string_view)>;

// Fetches url, handing each piece of the body to sink as it arrives; a sink that returns false
// stops the transfer (the result is then not complete). The result says whether a response came,
// its status, whether the whole body came, and how many bytes the sink took. An empty address,
// or one that cannot be split, makes no request.
[[nodiscard]] FetchResult httpReadFile(HttpClient& client, const Text& url, const BodySink& sink);

// The whole body, or the bytes received before the transfer failed; empty when nothing came.
[[nodiscard]] Bytes httpReadFile(HttpClient& client, const Text& url);

}  // namespace quelvo
