#pragma once

// The platform seam for HTTP: one exchange over the system's HTTP stack (libcurl on Linux,
// WinHTTP and WinInet on Windows). A fetch composes its whole request and gets back what the
// response brought. The transport adds nothing the request did not ask for besides what the
// protocol needs (request line, Host, Content-Length, the credentials and cookies it was told to
// send). No content decoding: bodies come as the server sent them. Every https exchange verifies
// the chain and the host name against the system's authorities plus the configured extra one.
// Proxies come only from the request: the environment and system proxy settings are never read.
//
// One transport object belongs to one HttpClient; its exchange() may be called from several
// threads at once. Nothing here is process-wide.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::platform {

enum class HttpFailure {
  kNone,              // a response arrived and its body ended as announced
  kAddress,           // the address cannot be used: malformed, or a scheme other than http(s)
  kResolve,           // the server's or the proxy's name did not resolve
  kConnect,           // no connection to the server or the proxy (refused, or the time-out)
  kTls,               // the secure handshake failed for another reason than the certificate
  kCertificate,       // the certificate chain or the host name did not verify
  kSend,              // the request could not be sent whole
  kNoResponse,        // sent, but no complete response header came (closed, garbage, time-out)
  kTimeout,           // the header came, then nothing arrived within the time-out
  kReceive,           // the body was cut: the connection closed early or a read failed
  kTooManyRedirects,  // more redirects than allowed
  kAborted,           // the body sink asked to stop
};

enum class CookiePolicy {
  kNone,        // no cookie is sent but those in the header lines; none is stored
  kPerRequest,  // cookies set by a redirect are sent on the following hops of this exchange only
  kClient,      // the transport's own store: in memory, shared by every exchange of this transport
                // object on every thread, never written to disk
};

enum class RedirectPolicy {
  kStay,            // a redirect response is the answer
  kFollow,          // 301, 302, 303, 307, 308 with a Location are followed (303 -> GET; 301/302
                    // turn POST into GET), up to maxRedirects
  kFollowSameOrUp,  // as kFollow, but a redirect from https to http is not followed: that
                    // redirect response is then the answer
};

enum class HttpVersion { k11, k10 };

// The system interface an exchange goes over, where the platform has more than one. Linux has
// libcurl alone and ignores it. On Windows, kWinInet exchanges without a proxy go over WinInet,
// which reads a body straight into the caller's buffer: the large media bodies are read that way.
// Every other exchange goes over WinHTTP. Both send the lines the request asks for, in its order,
// and share one cookie store; WinInet adds "Cache-Control: no-cache" to a request whose body is
// not empty.
enum class HttpStack { kWinHttp, kWinInet };

inline constexpr std::chrono::milliseconds kDefaultStallLimit{30000};

// Sends connections for host:port to 127.0.0.1:loopbackPort instead. The address, the Host line
// and the name the certificate must carry stay those of host.
struct HostRoute {
  std::string host;
  int port = 0;
  int loopbackPort = 0;
};

struct TransportConfig {
  std::vector<HostRoute> routes;
  // PEM text of certificate authorities trusted besides the system's; empty: the system's only.
  std::string extraAuthority;
  // The connect time-out and the longest pause, for requests that set no time-out of their own.
  std::chrono::milliseconds stallLimit = kDefaultStallLimit;
};

struct Credentials {
  std::string user;
  std::string password;
};

struct HttpRequest {
  std::string verb = "GET";
  // An absolute http or https address, already safe for the request line: the pipeline has
  // percent-encoded every space, control byte and byte of 0x80 or above.
  std::string url;
  // "Name: value" lines, sent in this order after the request line and Host. A line is cut at
  // its first CR, LF or NUL; a line without a colon is not sent; an empty value is sent as
  // "Name:".
  std::vector<std::string> headerLines;
  // Lines for the proxy only: with a request through a plain proxy and with the CONNECT of a
  // tunnel, never to the server inside a tunnel.
  std::vector<std::string> proxyHeaderLines;
  // Sent as a User-Agent line right after Host when no header line names a User-Agent.
  std::string userAgent;
  // Present: sent with its Content-Length, also when empty (and also with HEAD).
  std::optional<std::string> body;
  HttpVersion version = HttpVersion::k11;
  HttpStack stack = HttpStack::kWinHttp;
  RedirectPolicy redirects = RedirectPolicy::kStay;
  int maxRedirects = 10;
  // Proxy "host:port" (http); empty: a direct connection.
  std::string proxy;
  // Basic credentials for the proxy, sent with the first request; used only with a proxy.
  std::optional<Credentials> proxyCredentials;
  // Basic credentials for the server, sent with the first request and with redirects to the same
  // scheme, host and port only.
  std::optional<Credentials> serverCredentials;
  // Resolving and connecting (TLS handshake included), and the longest pause afterwards.
  // Absent: the config's stallLimit; zero: no limit.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> idleTimeout;
  CookiePolicy cookies = CookiePolicy::kNone;
  // When set, the final response's body goes here piece by piece and is not kept; returning
  // false stops the exchange (kAborted).
  std::function<bool(std::string_view)> bodySink;
};

struct HttpResponse {
  // The header of the final response arrived complete.
  bool responded = false;
  long status = 0;
  // Status line and header lines of the final response as received, each ended by CR LF,
  // followed by the empty line; empty when no response came.
  std::string headerBlock;
  // The body bytes received (none when a sink took them), also when the body was cut.
  std::string body;
  std::uint64_t bodySize = 0;
  HttpFailure failure = HttpFailure::kNone;
  // The address of the final response.
  std::string finalUrl;

  [[nodiscard]] bool complete() const { return responded && failure == HttpFailure::kNone; }
};

class HttpTransport {
 public:
  // The platform's transport; nullptr when the HTTP library cannot be set up.
  [[nodiscard]] static std::unique_ptr<HttpTransport> create(TransportConfig config);

  virtual ~HttpTransport() = default;
  [[nodiscard]] virtual HttpResponse exchange(const HttpRequest& request) = 0;
  // Forgets every cookie of the kClient store.
  virtual void clearCookies() = 0;
};

}  // namespace quelvo::platform
