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

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

struct WinHttpOptions : RequestOptions {
  // Basic credentials for the server and for the proxy, each used when both halves are set.
  Text serverUser;
  Text serverPassword;
  Text proxyUser;
  Text proxyPassword;
  // Seconds for connecting and for every pause of the exchange; 0 or less means 30.
  int timeoutSeconds = 0;

  // Outputs, written only by the steps that reach them.
  Text location;    // the value of the last "Location: " line of the response
  Text statusText;  // "200 OK" and the like, or the failure text (kFail7xx)
  Bytes responseBody;
};

// Fetches url as options describe; `cookies` absent and empty behave alike, and options.headers
// is left as it was. Returns the page text, or the empty text when the call failed before the
// body (options.statusText then says where).
Text WinHttpFetch(HttpClient& client, const Text& url, WinHttpOptions& options);

// The item-id resolver's call: a GET with the given header lines and the default ones.
Text WinHttpFetch(HttpClient& client, const Text& url, const Text& headers);

}  // namespace quelvo
