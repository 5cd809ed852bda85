#pragma once

// How a caller describes one request besides its address, in the same terms for every fetch,
// and what a fetch hands back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "platform/http_transport.h"
#include "text/text.h"

namespace quelvo {

// Cookies as one text: items "name=value" joined by "; ", without a separator after the last.
using CookieText = Text;

enum class HttpMethod { kGet, kPost, kHead, kPut, kOptions, kDelete, kTrace, kConnect };

// The method of an index of the method table (0 GET to 7 CONNECT); any other index is GET.
[[nodiscard]] HttpMethod methodFromIndex(int index);

// A request body: a text, or raw bytes.
using RequestBody = std::variant<Text, Bytes>;

struct RequestOptions {
  HttpMethod method = HttpMethod::kGet;
  RequestBody body;
  // Cookies to send. Absent leaves cookies to the HTTP stack; present, even empty, means the
  // caller keeps them itself (FetchResult::cookies then carries them on to the next fetch).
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
};

// What one fetch brought back: the transfer, and what each fetch reads out of the response.
struct FetchResult {
  // A response arrived (whatever its status), and its status code; 0 when none came.
  bool responded = false;
  long status = 0;
  // Where the exchange stopped; kNone when the whole body came.
  platform::HttpFailure failure = platform::HttpFailure::kNone;
  // The body bytes received (none when a sink took them), and their count.
  Bytes body;
  std::uint64_t size = 0;

  // The header text as composed and sent.
  Text sentHeaders;
  // The response header text in the fetch's own form.
  Text responseHeaders;
  // The cookies the response set, merged with the sent ones when merging applies.
  CookieText receivedCookies;
  // The caller's cookies after the call (merged, or with a "Cookie:" name removed); absent when
  // the caller gave none.
  std::optional<CookieText> cookies;
  // The page fetch with charset decoding: the status line's code and reason (or the failure
  // text), the last "Location: " value and the decoded page.
  Text statusText;
  Text location;
  Text page;

  // A response came and its whole body with it.
  [[nodiscard]] bool complete() const {
    return responded && failure == platform::HttpFailure::kNone;
  }
};

}  // namespace quelvo
