#pragma once

// The page fetch with the widest set of options, which hands the body back as system text: when
// the first 1024 bytes of the page declare a charset in a meta tag (other than gbk or gb2312),
// the body is decoded from that charset.
//
// Redirects are followed unless switched off, but never from an https address to an http one:
// that redirect answer is then the response. Certificates are verified; a certificate that fails
// ends the call with kFailCertificate in statusText. While reading the response headers, after
// the charset step and before returning, the fetch lets the window handle its pending events
// (the client's event pump).

#include <chrono>

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

inline constexpr std::chrono::milliseconds kWinHttpTimeout{30000};

// The edge rule of the caller's seconds: 0 or less means kWinHttpTimeout.
[[nodiscard]] std::chrono::milliseconds winHttpTimeout(int seconds);

struct WinHttpOptions : RequestOptions {
  // Basic credentials for the server and for the proxy, each used when both halves are set.
  Text serverUser;
  Text serverPassword;
  Text proxyUser;
  Text proxyPassword;
  // For connecting and for every pause of the exchange.
  std::chrono::milliseconds timeout = kWinHttpTimeout;
};

// Fetches url as options describe; `cookies` absent and empty behave alike. The result's page is
// the decoded page text, or the empty text when the call failed before the body (statusText then
// says where); statusText, location, responseHeaders, receivedCookies and body are filled as far
// as the call got.
[[nodiscard]] FetchResult WinHttpFetch(HttpClient& client, const Text& url,
                                       const WinHttpOptions& options);

// The item-id resolver's call: a GET with the given header lines and the default ones.
[[nodiscard]] Text WinHttpFetch(HttpClient& client, const Text& url, const Text& headers);

}  // namespace quelvo
