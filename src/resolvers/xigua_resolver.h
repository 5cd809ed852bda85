#pragma once

#include <string_view>

#include "http/http_client.h"
#include "text/text.h"

namespace quelvo {

// What the Xigua Android client sends with its article requests: its user agent and its fixed
// request-token cookie. Two lines; the second ends in "; " and not in CR LF.
inline constexpr std::string_view kXiguaRequestHeaders =
    "User-Agent: Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
    "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2\r\n"
    "Cookie: ttreq="
    "1$7b2e90c4d1a8f3e65b0c9d47a2e1f8b36c5d0e94"
    "; ";

// Turns a text that holds a Xigua Video link into a result block without a music line, or
// "解析失败！".
Text XiguaResolver(HttpClient& client, const Text& input);

}  // namespace quelvo
