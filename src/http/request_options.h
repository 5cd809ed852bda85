#pragma once

// How a caller describes one request besides its address, in the same terms for every fetch.

#include <optional>

#include "text/text.h"

namespace quelvo {

// Cookies as one text: items "name=value" joined by "; ", without a separator after the last.
using CookieText = Text;

struct RequestOptions {
  // Index into the method table; an index outside 0 to 7 means GET.
  int method = 0;
  // The body as text; its bytes are sent when bodyBytes is empty.
  Text bodyText;
  Bytes bodyBytes;
  // Cookies to send. Absent leaves cookies to the HTTP stack; present, even empty, means the
  // caller keeps them itself, and after a merge it holds the merged cookies.
  std::optional<CookieText> cookies;
  // Extra header lines, separated by CR LF, no CR LF after the last.
  Text headers;
  // Answer a redirect with the redirect response itself.
  bool noRedirect = false;
  // Proxy address; empty means a direct connection.
  Text proxy;
  bool mergeReceivedCookies = true;
  bool addDefaultHeaders = true;
  bool normaliseHeaderNames = true;

  // Outputs.
  CookieText receivedCookies;
  Text responseHeaders;
};

}  // namespace quelvo
