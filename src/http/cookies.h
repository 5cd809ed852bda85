#pragma once

// Collecting the cookies a response sets and merging them into the cookies a caller sends.

#include "http/request_options.h"

namespace quelvo {

// The trimmed text before the first "=" of an item, or the whole trimmed item.
Text cookieName(const Text& item);

// The "name=value" parts of the response's Set-Cookie lines, in order, joined by "; ".
CookieText collectSetCookies(const Text& responseHeaders);

// Received cookies replace sent cookies of the same name and come first; sent cookies the
// response did not touch follow in their order; a cookie set to "deleted" disappears; repeated
// items are kept once. The result is also stored into sent.
CookieText mergeCookieText(CookieText& sent, const CookieText& received);

}  // namespace quelvo
