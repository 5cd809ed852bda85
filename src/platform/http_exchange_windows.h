#pragma once

// What the Windows edition's two HTTP stacks share: WinHTTP (http_transport_windows.cc) and WinInet
// (inet_exchange_windows.cc) each send one hop, and everything around a hop is the same for both
// and lives here: the loop over the hops (runHops), the lines a hop sends and their order, the
// cookies, the redirect rules, the certificate check, and the reading of the body. Neither stack's
// own header is included here: the two cannot be included together.

// windows.h first: wincrypt.h relies on its types.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cookie_jar.h"
#include "platform/http_transport.h"
#include "platform/url.h"

namespace quelvo::platform::windows_http {

// Header bytes go to the stacks one byte to one UTF-16 unit, so that whatever a stack does with
// them, it starts from the bytes themselves and not from a reading in some code page.
[[nodiscard]] std::wstring widenBytes(std::string_view bytes);

// The stacks hand the response header back as UTF-16 made from the bytes received. Units up to
// 0xFF are those bytes; anything above can only come from the stack having read the bytes in the
// system code page, and turning it back through that code page gives them again.
[[nodiscard]] std::string narrowHeader(std::wstring_view wide);

// UTF-8 text as UTF-16, or its bytes widened one by one when it is not UTF-8.
[[nodiscard]] std::wstring widenUtf8(const std::string& text);

// The address's host without the brackets of an IPv6 literal.
[[nodiscard]] std::wstring bareHostName(std::wstring host);

[[nodiscard]] long defaultPort(const std::string& scheme);

struct CertStoreClose {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, CertStoreClose>;

struct CertContextFree {
  void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using CertContext = std::unique_ptr<const CERT_CONTEXT, CertContextFree>;

struct CertChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using CertChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, CertChainFree>;

// The authorities trusted besides the system's, and the check that uses them.
class AuthorityCheck {
 public:
  // From PEM text; empty when the text holds no certificate.
  [[nodiscard]] static AuthorityCheck fromPem(std::string_view pem);

  [[nodiscard]] bool empty() const { return store_ == nullptr; }
  // Whether the server's certificate verifies for host: the system's roots plus the extra
  // authorities, the whole chain, the dates and the name.
  [[nodiscard]] bool verifies(const CERT_CONTEXT* server, const std::string& host) const;

 private:
  CertStore store_;
};

// The route that sends connections for the address's host and port to loopback, if any.
[[nodiscard]] const HostRoute* routeFor(const TransportConfig& config, const UrlParts& parts);

// Where a hop connects: the address's host and port, or loopback when a route says so (never
// through a proxy, which is asked for the address itself).
struct ConnectTarget {
  std::wstring host;
  unsigned short port = 0;
  const HostRoute* route = nullptr;
};
[[nodiscard]] ConnectTarget connectTargetFor(const TransportConfig& config, const UrlParts& parts,
                                             bool viaProxy);

// The path and query of the request line, as the stacks take them.
[[nodiscard]] std::wstring requestTarget(const UrlParts& parts);

// A time-out as the stacks take it: zero, no limit, is the largest value.
[[nodiscard]] DWORD timeoutMilliseconds(std::chrono::milliseconds limit);

// What a stack needs of the transport that owns it.
struct ExchangeContext {
  const TransportConfig& config;
  const AuthorityCheck& authorities;
  // The kClient store.
  CookieJar& clientJar;
};

// One hop of an exchange: the first request, or one that a redirect asked for.
struct Hop {
  std::string verb;
  std::string url;
  UrlParts parts;
  std::optional<std::string> body;
};

// The request, checked and prepared once for all its hops.
struct ExchangePlan {
  Hop first;
  std::string origin;
  std::vector<std::string> lines;
  std::vector<std::string> proxyLines;
  std::string agent;
  std::chrono::milliseconds connectLimit{0};
  std::chrono::milliseconds idleLimit{0};
  bool viaProxy = false;
  // The store this exchange reads and fills: the client's, one of its own, or none.
  CookieJar* jar = nullptr;
  std::unique_ptr<CookieJar> ownJar;
};

// nullopt when the address cannot be used (kAddress).
[[nodiscard]] std::optional<ExchangePlan> planExchange(const HttpRequest& request,
                                                       const ExchangeContext& context);

// The lines of a hop in the order the libcurl edition sends them: Host, the credentials, the
// agent, the cookies of the store, then (through a plain proxy) the proxy's lines, the request's
// own lines, and the length of the body. A tunnel's proxy credentials are the stack's to send.
[[nodiscard]] std::vector<std::string> hopLines(const HttpRequest& request,
                                                const ExchangePlan& plan, const Hop& hop,
                                                bool tunnel);

// Reads one piece of the body into buffer: false on a failure, with the system's error code left
// for GetLastError; got 0 at the end of the body.
using ReadPiece = std::function<bool(char* buffer, DWORD size, DWORD& got)>;

// What a hop over a stack brought once its response header came, and how to read its body. The
// reader is good while the stack's handles for the hop live.
struct HopHeader {
  std::string block;
  long status = 0;
  ReadPiece read;
  std::size_t bufferSize = 0;
};

enum class HopResult { kDone, kNextHop };

// Takes a hop's header: keeps its cookies, follows a redirect (kNextHop), or reads the answer's
// body into the response (kDone).
using HopAnswered = std::function<HopResult(HopHeader)>;

// Sends one hop over a stack. Once the header has come, the stack returns what answered() says,
// with its handles still open; a hop that fails before that sets response.failure and returns
// kDone.
using SendHop =
    std::function<HopResult(const Hop& hop, HttpResponse& response, const HopAnswered& answered)>;

// The exchange the plan describes, hop by hop over one stack, under the same rules for each:
// the lines, the cookies, the redirects and the body.
[[nodiscard]] HttpResponse runHops(const HttpRequest& request, ExchangePlan& plan,
                                   const SendHop& send);

}  // namespace quelvo::platform::windows_http
