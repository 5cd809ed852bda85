#pragma once

// The page fetch that the share-link resolver uses: one request described by RequestOptions,
// the body back as raw bytes.
//
// Without a cookies argument the fetch uses the client's own cookie store (in memory, for the
// life of the client, shared by every thread); with one, it keeps no cookies itself and sends
// only those it is given. No time-outs of its own: connecting and every pause of the exchange are
// limited to 30 seconds each. Certificates are verified; a failed check is a failed request.

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

// The agent named when the header text has no User-Agent line.
inline const Text kInetAgent{"Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"};

// This fetch's own splitting of an address. urlHost: the lower-cased host, with its ":port" when
// keepPort; an address without a scheme is taken as http. urlPort: the written port, else 443 for
// an https address and 80 for any other. urlPath: from the first "/" after the host to the end,
// query included, letter case kept; "/" when there is none.
[[nodiscard]] Text urlHost(const Text& url, bool keepPort = false);
[[nodiscard]] int urlPort(const Text& url);
[[nodiscard]] Text urlPath(const Text& url);

// The agent that a header text names: the value of its "User-Agent:" line, or the fallback.
[[nodiscard]] Text agentFromHeaders(const Text& headerText, const Text& fallback = kInetAgent);

// Fetches url as options describe. The result holds the body (the bytes received so far when it
// was cut; empty when no response came), the header text as composed and sent, the whole
// response header block (status line first, CR LF separated), the cookies the response set
// (merged with options.cookies when those are present and merging is on) and the caller's
// cookies after the merge.
[[nodiscard]] FetchResult InetFetch(HttpClient& client, const Text& url,
                                    const RequestOptions& options);

// The share-link resolver's call: a GET with the default header lines.
[[nodiscard]] Bytes InetFetch(HttpClient& client, const Text& url, bool noRedirect);

}  // namespace quelvo
