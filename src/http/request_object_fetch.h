#pragma once

// The page fetch that every resolver uses for its JSON: one request described by the options,
// the body back as raw bytes, redirects followed unless switched off (but never from an https
// address to an http one: that redirect answer is then the response). Certificates are verified;
// a failed check is a failed request.

#include <chrono>

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

// The settings that a request object keeps from one call to the next when a caller lends the
// same object to several calls: its time-outs, its proxy and a switched-off redirect following.
// A fresh object connects within 60 seconds, allows pauses of 30 seconds, uses no proxy and
// follows redirects.
struct RequestObject {
  std::chrono::milliseconds connectTimeout{60000};
  std::chrono::milliseconds idleTimeout{30000};
  Text proxy;
  bool followRedirects = true;
};

struct RequestObjectOptions : RequestOptions {
  // Seconds for connecting and for every pause; 0 or less means 15, and -1 leaves the object's
  // own time-outs as they are.
  int timeoutSeconds = 0;
  // Basic credentials, used only together with a proxy: for the proxy when credentialFlags is 1
  // (sent to the proxy alone), for the server when it is 0.
  Text proxyUser;
  Text proxyPassword;
  int credentialFlags = 1;
  // A caller's object to use instead of a fresh one; it keeps the settings this call makes.
  RequestObject* requestObject = nullptr;

  // Output: the status code of the response, 0 when none came.
  int status = 0;
};

// Fetches url as options describe. options.headers receives the composed header text,
// options.responseHeaders the response's header lines (without the status line),
// options.receivedCookies the cookies the response set (merged into options.cookies when that
// is present and merging is on). Empty bytes and status 0 when no response came; the bytes
// received so far when the body was cut.
Bytes RequestObjectFetch(HttpClient& client, const Text& url, RequestObjectOptions& options);

// The resolvers' call: a GET with the default header lines completing headers.
Bytes RequestObjectFetch(HttpClient& client, const Text& url, const Text& headers = Text());

}  // namespace quelvo
