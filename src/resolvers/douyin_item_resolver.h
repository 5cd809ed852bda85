#pragma once

#include "http/http_client.h"
#include "text/text.h"

namespace quelvo {

// Turns an item id (the text as the user typed it) into a result block, or the empty text.
Text DouyinItemResolver(HttpClient& client, const Text& itemText);

// The address that a redirect page's body names between href=" and ">Found, or the empty text.
Text resolveRedirect(HttpClient& client, const Text& address);

}  // namespace quelvo
