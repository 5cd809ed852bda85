// HTTP exchanges over WinHTTP, and the transport that chooses between WinHTTP and WinInet.
//
// WinHTTP's own redirect handling, its cookie store and its session-wide defaults (agent, accept
// types, keep-alive line, system proxy) are all switched off: this transport follows redirects
// itself, under the same rules as the libcurl edition, keeps the cookies in its own store, which
// the WinInet exchanges share, and writes the lines it sends itself, so that a request goes out
// with the lines the fetch asked for, in its order.
//
// When an extra authority is trusted or a host is routed to loopback, WinHTTP is told to accept an
// unknown authority and a foreign host name, and the certificate is checked here instead, when the
// stack is about to send the request: against the system's roots plus the extra ones, and for the
// host name of the address rather than the loopback address connected to. A request whose
// certificate fails is closed there, which on Windows keeps it from being sent. (Wine sends it all
// the same; the exchange still fails.) Without either, the stack checks the certificate itself.

// windows.h first: the other two rely on its types.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
// clang-format on

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/cookie_jar.h"
#include "platform/http_exchange_windows.h"
#include "platform/http_transport.h"
#include "platform/inet_exchange_windows.h"
#include "platform/url.h"

namespace quelvo::platform {
namespace {

using windows_http::AuthorityCheck;
using windows_http::ExchangeContext;
using windows_http::ExchangePlan;
using windows_http::Hop;
using windows_http::HopResult;
using windows_http::widenBytes;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

using SharedSession = std::shared_ptr<void>;

// What the status callback saw of one hop: whether the connection (and the TLS handshake) came
// about, and what was wrong with the certificate.
struct HopWatch {
  std::atomic_bool connected{false};
  std::atomic<DWORD> secureFailure{0};
  // Set when this transport checks the certificate itself; the callback then does it before the
  // request leaves.
  const AuthorityCheck* verifier = nullptr;
  std::string hostName;
  std::atomic_bool certificateRejected{false};
  // Set only once the check has passed: a request that reached no check is refused as well.
  std::atomic_bool verified{false};
};

HttpFailure failureOfSecure(DWORD flags) {
  constexpr DWORD kCertificateFlags =
      WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
      WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA |
      WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
  return (flags & kCertificateFlags) != 0 ? HttpFailure::kCertificate : HttpFailure::kTls;
}

// A failure of WinHttpSendRequest: before the connection stood, or while the request went out.
HttpFailure classifySend(DWORD error, const HopWatch& watch) {
  switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return HttpFailure::kResolve;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return HttpFailure::kAddress;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return HttpFailure::kCertificate;
    case ERROR_WINHTTP_SECURE_FAILURE:
      return failureOfSecure(watch.secureFailure.load());
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return HttpFailure::kTls;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return HttpFailure::kConnect;
    default:
      break;
  }
  return watch.connected.load() ? HttpFailure::kSend : HttpFailure::kConnect;
}

// The server's certificate of a request, or nullptr.
windows_http::CertContext serverCertificate(HINTERNET requestHandle) {
  const CERT_CONTEXT* raw = nullptr;
  DWORD size = sizeof raw;
  if (!WinHttpQueryOption(requestHandle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size)) {
    return nullptr;
  }
  return windows_http::CertContext(raw);
}

void CALLBACK onStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD infoLength) {
  auto* watch = reinterpret_cast<HopWatch*>(context);
  if (watch == nullptr) return;
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && info != nullptr &&
      infoLength >= sizeof(DWORD)) {
    watch->secureFailure = *static_cast<DWORD*>(info);
    return;
  }
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
    watch->connected = true;
    // The request has not left yet: closing it keeps a server whose certificate does not verify
    // from getting it.
    if (watch->verifier == nullptr) return;
    if (watch->verifier->verifies(serverCertificate(handle).get(), watch->hostName)) {
      watch->verified = true;
    } else {
      watch->certificateRejected = true;
      WinHttpCloseHandle(handle);
    }
  }
}

std::wstring queryHeaderText(HINTERNET handle, DWORD level) {
  DWORD size = 0;
  WinHttpQueryHeaders(handle, level, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::wstring();
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(handle, level, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::wstring();
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

void CALLBACK onProbeStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* reached = reinterpret_cast<std::atomic_bool*>(context);
  if (reached == nullptr || status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) return;
  *reached = true;
  // Nothing is to go out: the handshake was all that was wanted.
  WinHttpCloseHandle(handle);
}

// Some editions of the stack report a certificate they refuse as a failed secure channel, the
// same as a handshake that failed for other reasons. A second handshake on the same connection
// target that accepts any certificate tells the two apart: when it gets through, the certificate
// was at fault. It sends no line of the request and is closed before its own request would go.
HttpFailure classifyHandshake(HINTERNET connection, bool secure, int connectMs) {
  if (!secure) return HttpFailure::kTls;
  HINTERNET probe = WinHttpOpenRequest(connection, L"HEAD", L"/", nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (probe == nullptr) return HttpFailure::kTls;
  InternetHandle owned(probe);
  DWORD disable = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_REDIRECTS |
                  WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(probe, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);
  DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  WinHttpSetOption(probe, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);
  WinHttpSetTimeouts(probe, connectMs, connectMs, connectMs, connectMs);
  DWORD responseTimeout = static_cast<DWORD>(connectMs);
  WinHttpSetOption(probe, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                   sizeof responseTimeout);
  std::atomic_bool reached{false};
  WinHttpSetStatusCallback(probe, &onProbeStatus, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
  WinHttpSendRequest(probe, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                     reinterpret_cast<DWORD_PTR>(&reached));
  if (reached) (void)owned.release();
  return reached ? HttpFailure::kCertificate : HttpFailure::kTls;
}

}  // namespace

class WinHttpTransport final : public HttpTransport {
 public:
  static std::unique_ptr<WinHttpTransport> make(TransportConfig config) {
    std::unique_ptr<WinHttpTransport> transport(new WinHttpTransport(std::move(config)));
    if (!transport->setUp()) return nullptr;
    return transport;
  }

  HttpResponse exchange(const HttpRequest& request) override;
  void clearCookies() override { jar_.clear(); }

 private:
  explicit WinHttpTransport(TransportConfig config) : config_(std::move(config)) {}

  bool setUp();
  SharedSession openSession(const std::string& proxy) const;
  SharedSession sessionFor(const std::string& proxy);
  InetExchanger* inetExchanger();
  HttpResponse exchangeOverWinHttp(const HttpRequest& request, ExchangePlan& plan);

  TransportConfig config_;
  AuthorityCheck authorities_;
  CookieJar jar_;
  std::mutex sessionMutex_;
  // WinInet, for the exchanges that ask for it, set up by the first of them, so that a client that
  // never asks for it never opens it. nullptr when it cannot be set up, and those exchanges then
  // go over WinHTTP.
  bool inetTried_ = false;
  std::unique_ptr<InetExchanger> inet_;
  // The proxy is a setting of the session (the stack takes none per request): one session for
  // direct connections, and one for each proxy. A session holds no cookies and no connections
  // (keep-alive is off), so every exchange may share it.
  std::map<std::string, SharedSession> sessions_;
};

bool WinHttpTransport::setUp() {
  authorities_ = AuthorityCheck::fromPem(config_.extraAuthority);
  return sessionFor(std::string()) != nullptr;
}

SharedSession WinHttpTransport::openSession(const std::string& proxy) const {
  // No agent of the session's own: the agent goes out as a line of the request, where the
  // request says. No proxy but the request's: never the system's.
  HINTERNET session = nullptr;
  if (proxy.empty()) {
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  } else {
    const std::wstring proxyName = widenBytes(proxy);
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.c_str(),
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session == nullptr) return nullptr;
  return SharedSession(session, InternetCloser());
}

SharedSession WinHttpTransport::sessionFor(const std::string& proxy) {
  std::lock_guard lock(sessionMutex_);
  SharedSession& session = sessions_[proxy];
  if (!session) session = openSession(proxy);
  return session;
}

InetExchanger* WinHttpTransport::inetExchanger() {
  std::lock_guard lock(sessionMutex_);
  if (!inetTried_) {
    inetTried_ = true;
    inet_ = InetExchanger::create();
  }
  return inet_.get();
}

HttpResponse WinHttpTransport::exchange(const HttpRequest& request) {
  const ExchangeContext context{config_, authorities_, jar_};
  std::optional<ExchangePlan> plan = windows_http::planExchange(request, context);
  if (!plan) {
    HttpResponse response;
    response.finalUrl = request.url;
    response.failure = HttpFailure::kAddress;
    return response;
  }
  // WinInet takes no proxy per request either, and no caller of it needs one.
  if (request.stack == HttpStack::kWinInet && request.proxy.empty()) {
    if (InetExchanger* inet = inetExchanger()) return inet->exchange(request, *plan, context);
  }
  return exchangeOverWinHttp(request, *plan);
}

HttpResponse WinHttpTransport::exchangeOverWinHttp(const HttpRequest& request, ExchangePlan& plan) {
  // Held for the whole exchange, so that it outlives every handle of every hop.
  const SharedSession session = sessionFor(request.proxy);
  if (!session) {
    HttpResponse response;
    response.finalUrl = request.url;
    response.failure = HttpFailure::kConnect;
    return response;
  }
  return windows_http::runHops(
      request, plan,
      [&](const Hop& hop, HttpResponse& response, const windows_http::HopAnswered& answered) {
        const bool secure = hop.parts.scheme == "https";
        const windows_http::ConnectTarget target =
            windows_http::connectTargetFor(config_, hop.parts, plan.viaProxy);
        INTERNET_PORT connectPort = target.port;
        // The scheme's own port is left to the stack, so that the address a proxy sees carries
        // none.
        if (!target.route && hop.parts.port == windows_http::defaultPort(hop.parts.scheme)) {
          connectPort = INTERNET_DEFAULT_PORT;
        }
        InternetHandle connection(
            WinHttpConnect(session.get(), target.host.c_str(), connectPort, 0));
        if (!connection) {
          response.failure = HttpFailure::kAddress;
          return HopResult::kDone;
        }
        const std::wstring verb = widenBytes(hop.verb);
        const std::wstring path = windows_http::requestTarget(hop.parts);
        DWORD openFlags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
        if (secure) openFlags |= WINHTTP_FLAG_SECURE;
        // Made before the request handle, so that it outlives every callback of the request.
        auto watch = std::make_unique<HopWatch>();
        InternetHandle handle(
            WinHttpOpenRequest(connection.get(), verb.c_str(), path.c_str(),
                               request.version == HttpVersion::k10 ? L"HTTP/1.0" : L"HTTP/1.1",
                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, openFlags));
        if (!handle) {
          response.failure = HttpFailure::kAddress;
          return HopResult::kDone;
        }
        HINTERNET h = handle.get();

        // The stack answers no challenge of the server's (the credentials go out as a line of the
        // request), except the proxy's when a tunnel has to be opened with its credentials.
        const bool tunnel = plan.viaProxy && secure;
        DWORD disable =
            WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE | WINHTTP_DISABLE_COOKIES;
        if (!(tunnel && request.proxyCredentials)) disable |= WINHTTP_DISABLE_AUTHENTICATION;
        WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);
        DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof redirectPolicy);
        DWORD decompression = 0;
        WinHttpSetOption(h, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

        const int connectMs =
            static_cast<int>(windows_http::timeoutMilliseconds(plan.connectLimit));
        const int idleMs = static_cast<int>(windows_http::timeoutMilliseconds(plan.idleLimit));
        WinHttpSetTimeouts(h, connectMs, connectMs, idleMs, idleMs);
        DWORD responseTimeout = windows_http::timeoutMilliseconds(plan.idleLimit);
        WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                         sizeof responseTimeout);

        const bool verifyHere = secure && (!authorities_.empty() || target.route != nullptr);
        if (verifyHere) {
          DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
          WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);
          watch->verifier = &authorities_;
          watch->hostName = hop.parts.host;
        }
        const WINHTTP_STATUS_CALLBACK previous = WinHttpSetStatusCallback(
            h, &onStatus, WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
            0);
        // Without the callback a certificate that this transport checks goes unchecked: such a
        // request is not sent.
        if (previous == WINHTTP_INVALID_STATUS_CALLBACK && verifyHere) {
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }

        for (const std::string& line : windows_http::hopLines(request, plan, hop, tunnel)) {
          const std::wstring wide = widenBytes(line);
          WinHttpAddRequestHeaders(h, wide.c_str(), static_cast<DWORD>(wide.size()),
                                   WINHTTP_ADDREQ_FLAG_ADD);
        }
        if (tunnel && request.proxyCredentials) {
          // Inside a tunnel the stack answers the proxy's challenge itself; a header line would be
          // sent to the server as well.
          const std::wstring user = windows_http::widenUtf8(request.proxyCredentials->user);
          const std::wstring password = windows_http::widenUtf8(request.proxyCredentials->password);
          WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                user.c_str(), password.c_str(), nullptr);
          WinHttpSetOption(h, WINHTTP_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()),
                           static_cast<DWORD>(user.size()));
          WinHttpSetOption(h, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(password.c_str()),
                           static_cast<DWORD>(password.size()));
        }

        const std::string* body = hop.body ? &*hop.body : nullptr;
        const BOOL sent = WinHttpSendRequest(
            h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
            body && !body->empty() ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA,
            body ? static_cast<DWORD>(body->size()) : 0,
            body ? static_cast<DWORD>(body->size()) : 0, reinterpret_cast<DWORD_PTR>(watch.get()));
        if (watch->certificateRejected) {
          // The callback has closed the request already.
          (void)handle.release();
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }
        if (!sent) {
          const DWORD error = GetLastError();
          response.failure = classifySend(error, *watch);
          if (response.failure == HttpFailure::kTls && !watch->connected) {
            response.failure = classifyHandshake(connection.get(), secure, connectMs);
          }
          return HopResult::kDone;
        }
        if (watch->verifier != nullptr && !watch->verified) {
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }
        if (!WinHttpReceiveResponse(h, nullptr)) {
          const DWORD error = GetLastError();
          response.failure = error == ERROR_WINHTTP_NAME_NOT_RESOLVED ? HttpFailure::kResolve
                                                                      : HttpFailure::kNoResponse;
          return HopResult::kDone;
        }

        DWORD status = 0;
        DWORD statusSize = sizeof status;
        WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                            WINHTTP_NO_HEADER_INDEX);
        // The body, as it comes: what is there is taken at once, so that nothing already received
        // is held back while the stack waits for more.
        return answered(
            {windows_http::narrowHeader(queryHeaderText(h, WINHTTP_QUERY_RAW_HEADERS_CRLF)),
             static_cast<long>(status),
             [h](char* buffer, DWORD size, DWORD& got) {
               DWORD available = 0;
               if (!WinHttpQueryDataAvailable(h, &available)) return false;
               got = 0;
               if (available == 0) return true;
               return WinHttpReadData(h, buffer, std::min(available, size), &got) != FALSE;
             },
             request.bodySink ? std::size_t{256} * 1024 : std::size_t{64} * 1024});
      });
}

std::unique_ptr<HttpTransport> HttpTransport::create(TransportConfig config) {
  return WinHttpTransport::make(std::move(config));
}

}  // namespace quelvo::platform
