#pragma once

#include "http/http_client.h"
#include "text/text.h"

namespace quelvo {

// Turns a share address on the short-link host into a result block, or "解析失败".
Text DouyinShareResolver(HttpClient& client, const Text& shareAddress);

}  // namespace quelvo
