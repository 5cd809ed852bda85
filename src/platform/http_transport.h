#pragma once

// One HTTP exchange over libcurl: the common ground under the page fetches and the media fetch.
//
// A fetch composes its own request (verb, address, header lines in the order it wants them, body,
// redirect and cookie policy, credentials, time-outs) and gets back what a response brought: the
// status, the raw header block of the final response, the body, and where the exchange failed.
// The transport adds nothing to the request that the fetch did not ask for besides what the
// protocol itself needs (the request line, Host, Content-Length, and the credentials and cookies
// it was told to send): curl's own Accept, Expect and Content-Type defaults are suppressed, and no
// content decoding is asked for, so bodies come as the server sent them.
//
// Every https exchange verifies the server's certificate chain and host name against the system's
// trusted authorities. Proxies come only from the request: the environment is never read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::platform {

// Where an exchange stopped. kNone: a response arrived and its body ended as announced.
enum class HttpFailure {
  kNone,
  kAddress,           // the address cannot be used: malformed, or a scheme other than http(s)
  kResolve,           // the server's or the proxy's name did not resolve
  kConnect,           // no connection to the server or the proxy (refused, or the time-out)
  kTls,               // the secure handshake failed for another reason than the certificate
  kCertificate,       // the certificate chain or the host name did not verify
  kSend,              // the request could not be sent
  kNoResponse,        // sent, but no complete response header came (closed, garbage, time-out)
  kTimeout,           // the header came, then nothing arrived within the time-out
  kReceive,           // the body was cut: the connection closed early or a read failed
  kTooManyRedirects,  // more redirects than allowed
  kAborted,           // the body sink asked to stop
};

// How cookies are kept besides the header lines of the request.
enum class CookiePolicy {
  kNone,        // no cookie is sent but those in the header lines; none is stored
  kPerRequest,  // cookies set by a redirect are sent on the following hops of this exchange
  kProcess,     // the process-wide store: kept in memory for the life of the process, shared by
                // every exchange that asks for it, on every thread; never written to disk
};

// When no time-out is given: how long connecting may take, and how long the exchange may go on
// without a byte moving in either direction, before it is given up.
inline constexpr std::chrono::milliseconds kDefaultStallLimit{30000};

struct HttpRequest {
  std::string verb = "GET";
  // An absolute http or https address, as curl's URL parser takes it.
  std::string url;
  // Header lines "Name: value", sent in this order after the request line and Host. A line is cut
  // at its first CR, LF or NUL, so that nothing in a value can start a line of its own; a line
  // without a colon is not sent; a line with an empty value is sent as "Name:".
  std::vector<std::string> headerLines;
  // Header lines for the proxy only: sent with a request through a plain proxy and with the
  // CONNECT of a tunnel, never to the server inside a tunnel.
  std::vector<std::string> proxyHeaderLines;
  // Sent as a User-Agent line right after Host when no header line names a User-Agent.
  std::string userAgent;
  // Present: sent with its Content-Length, also when it is empty.
  std::optional<std::string> body;
  bool http10 = false;

  bool followRedirects = false;
  // While following: a redirect from an https address to an http one is not followed; that
  // redirect response is the answer.
  bool stopAtHttpsToHttp = false;
  int maxRedirects = 10;

  // Proxy "host:port" (http); empty: a direct connection.
  std::string proxy;
  // Basic credentials for the proxy, sent with the first request; used when proxyUser is set.
  std::string proxyUser;
  std::string proxyPassword;
  // Basic credentials for the server, sent with the first request and with redirects to the
  // same scheme, host and port only; used when serverUser is set. User name and password written
  // in the address are used as curl does, for that address only.
  std::string serverUser;
  std::string serverPassword;

  // Resolving and connecting (with the TLS handshake), and the longest pause of the exchange
  // after that. Absent: kDefaultStallLimit, or what the test seam sets; zero: no limit.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> idleTimeout;

  CookiePolicy cookies = CookiePolicy::kNone;

  // When set, the body of the final response is handed over piece by piece as it arrives and is
  // not kept; returning false stops the exchange (kAborted).
  std::function<bool(std::string_view)> bodySink;
};

struct HttpResponse {
  // The header of the final response arrived complete.
  bool responded = false;
  long status = 0;
  // The status line and header lines of the final response as received, each ended by CR LF,
  // followed by the empty line; empty when no response came.
  std::string headerBlock;
  // The body bytes received (none when a sink took them), also when the body was cut.
  std::string body;
  std::uint64_t bodySize = 0;
  HttpFailure failure = HttpFailure::kNone;
  // The address of the final response.
  std::string finalUrl;

  // A response came and its whole body with it.
  bool complete() const { return responded && failure == HttpFailure::kNone; }
};

HttpResponse performHttpRequest(const HttpRequest& request);

// Whether the HTTP library could be set up in this process.
bool httpAvailable();

// An address split by curl's URL parser. Only http and https are accepted; the port is the
// written one or the scheme's default; path and query are as written (the path "/" when the
// address has none, the query without its "?").
struct UrlParts {
  std::string scheme;
  std::string host;
  long port = 0;
  std::string user;
  std::string password;
  std::string path;
  std::string query;
};

std::optional<UrlParts> splitUrl(std::string_view url);

// The absolute address that a Location value names, seen from base; empty when it is not an
// http or https address.
std::optional<std::string> resolveUrl(std::string_view base, std::string_view location);

}  // namespace quelvo::platform
