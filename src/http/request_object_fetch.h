#pragma once

// The page fetch that every resolver uses for its JSON: one request described by the options,
// the body back as raw bytes, redirects followed unless switched off (but never from an https
// address to an http one: that redirect answer is then the response). Certificates are verified;
// a failed check is a failed request.

#include <chrono>
#include <optional>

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

// Whom the Basic credentials are for.
enum class CredentialTarget {
  kProxy,   // the proxy, sent to the proxy alone
  kServer,  // the server
  kNone,    // nobody: the credentials are not used
};

// The edge rules of the caller's numbers: credential flags 1 for the proxy, 0 for the server,
// anything else for nobody; time-out seconds of 1 or more as they are, -1 for "leave the
// object's own", anything else 15.
[[nodiscard]] CredentialTarget credentialTargetFromFlags(int flags);
[[nodiscard]] std::optional<std::chrono::milliseconds> requestObjectTimeout(int seconds);

inline constexpr std::chrono::milliseconds kRequestObjectTimeout{15000};

struct RequestObjectOptions : RequestOptions {
  // For connecting and for every pause; absent leaves the object's own time-outs as they are.
  std::optional<std::chrono::milliseconds> timeout = kRequestObjectTimeout;
  // Basic credentials, used only together with a proxy.
  Text proxyUser;
  Text proxyPassword;
  CredentialTarget credentialTarget = CredentialTarget::kProxy;
  // A caller's object to use instead of a fresh one; it keeps the settings this call makes.
  RequestObject* requestObject = nullptr;
};

// Fetches url as options describe. The result holds the body, the status, the composed header
// text (sentHeaders), the response's header lines without the status line, the cookies the
// response set (merged with the caller's when those are present and merging is on) and the
// caller's cookies after the call. Empty bytes and status 0 when no response came.
[[nodiscard]] FetchResult RequestObjectFetch(HttpClient& client, const Text& url,
                                             const RequestObjectOptions& options);

// The resolvers' call: a GET with the default header lines completing headers.
[[nodiscard]] Bytes RequestObjectFetch(HttpClient& client, const Text& url,
                                       const Text& headers = Text());

}  // namespace quelvo
