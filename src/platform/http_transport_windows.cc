// HTTP exchanges over WinHTTP.
//
// WinHTTP's own redirect handling and its session-wide defaults (agent, accept types, keep-alive
// line, system proxy) are all switched off: this transport follows redirects itself, under the
// same rules as the libcurl edition, and writes the lines it sends itself, so that a request goes
// out with the lines the fetch asked for, in its order.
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

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/http_transport.h"
#include "platform/url.h"
#include "platform/wire_text.h"

namespace quelvo::platform {

class WinHttpTransport;

namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

struct CertContextFree {
  void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using CertContext = std::unique_ptr<const CERT_CONTEXT, CertContextFree>;

struct CertStoreClose {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, CertStoreClose>;

struct CertChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using CertChain = std::unique_ptr<const CERT_CHAIN_CONTEXT, CertChainFree>;

struct ChainEngineFree {
  void operator()(HCERTCHAINENGINE engine) const { CertFreeCertificateChainEngine(engine); }
};
using ChainEngine = std::unique_ptr<void, ChainEngineFree>;

using SharedSession = std::shared_ptr<void>;

// Header bytes go to WinHTTP one byte to one UTF-16 unit, so that whatever the stack does with
// them, it starts from the bytes themselves and not from a reading in some code page.
std::wstring widenBytes(std::string_view bytes) {
  std::wstring wide(bytes.size(), L'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  }
  return wide;
}

// The stack hands the response header back as UTF-16 made from the bytes received. Units up to
// 0xFF are those bytes; anything above can only come from the stack having read the bytes in the
// system code page, and turning it back through that code page gives them again.
std::string narrowHeader(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (wchar_t unit : wide) {
    if (unit <= 0xFF) {
      bytes.push_back(static_cast<char>(unit));
      continue;
    }
    char converted[8];
    const int length =
        WideCharToMultiByte(CP_ACP, 0, &unit, 1, converted, sizeof converted, nullptr, nullptr);
    if (length > 0) {
      bytes.append(converted, static_cast<std::size_t>(length));
    } else {
      bytes.push_back('?');
    }
  }
  return bytes;
}

std::wstring widenUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return widenBytes(text);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return wide;
}

std::string basicValue(const std::string& user, const std::string& password) {
  return "Basic " + base64Encoded(user + ":" + password);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The line as it goes out, or empty when it is not to be sent: cut at a line break, and only
// with a name before its colon.
std::string wireLine(std::string_view line) {
  line = cutAtLineBreak(line);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string();
  return std::string(line);
}

bool namesHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (startsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
      return true;
    }
  }
  return false;
}

long defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

std::string hostLine(const UrlParts& parts) {
  if (parts.port == defaultPort(parts.scheme)) return "Host: " + parts.host;
  return "Host: " + parts.host + ":" + std::to_string(parts.port);
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the status callback saw of one hop: whether the connection (and the TLS handshake) came
// about, and what was wrong with the certificate.
struct HopWatch {
  std::atomic_bool connected{false};
  std::atomic<DWORD> secureFailure{0};
  // Set when this transport checks the certificate itself; the callback then does it before the
  // request leaves.
  const WinHttpTransport* verifier = nullptr;
  std::string hostName;
  std::atomic_bool certificateRejected{false};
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

}  // namespace

class WinHttpTransport final : public HttpTransport {
 public:
  static std::unique_ptr<WinHttpTransport> make(TransportConfig config) {
    std::unique_ptr<WinHttpTransport> transport(new WinHttpTransport(std::move(config)));
    if (!transport->setUp()) return nullptr;
    return transport;
  }

  HttpResponse exchange(const HttpRequest& request) override;
  void clearCookies() override;

  // Whether the server certificate of a request verifies for host: the system's roots plus the
  // extra authorities, the whole chain, the dates and the name.
  bool certificateVerifies(HINTERNET requestHandle, const std::string& host) const;

 private:
  explicit WinHttpTransport(TransportConfig config) : config_(std::move(config)) {}

  bool setUp();
  SharedSession openSession(const std::string& proxy) const;
  SharedSession clientSession(const std::string& proxy);
  const HostRoute* routeFor(const UrlParts& parts) const;

  TransportConfig config_;
  CertStore authorities_;
  std::mutex sessionMutex_;
  SharedSession clientSession_;
  // The proxy is a setting of the session (the stack takes none per request), so the kClient
  // store of exchanges through a proxy is a session of its own for each proxy.
  std::map<std::string, SharedSession> proxiedClientSessions_;
};

namespace {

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
    if (watch->verifier != nullptr &&
        !watch->verifier->certificateVerifies(handle, watch->hostName)) {
      watch->certificateRejected = true;
      WinHttpCloseHandle(handle);
    }
  }
}

struct CertChainParts {
  CertChain chain;
  DWORD errors = 0;
};

}  // namespace

bool WinHttpTransport::setUp() {
  if (!config_.extraAuthority.empty()) {
    authorities_.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!authorities_) return false;
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    const std::string_view pem = config_.extraAuthority;
    int added = 0;
    for (std::size_t at = pem.find(kBegin); at != std::string_view::npos;
         at = pem.find(kBegin, at + kBegin.size())) {
      const std::size_t end = pem.find(kEnd, at);
      if (end == std::string_view::npos) break;
      const std::string block(pem.substr(at, end + kEnd.size() - at));
      DWORD size = 0;
      if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        continue;
      }
      std::string der(size, '\0');
      if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                &size, nullptr, nullptr)) {
        continue;
      }
      if (CertAddEncodedCertificateToStore(authorities_.get(), X509_ASN_ENCODING,
                                           reinterpret_cast<const BYTE*>(der.data()), size,
                                           CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        ++added;
      }
    }
    if (added == 0) authorities_.reset();
  }
  clientSession_ = openSession(std::string());
  return clientSession_ != nullptr;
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

SharedSession WinHttpTransport::clientSession(const std::string& proxy) {
  std::lock_guard lock(sessionMutex_);
  if (proxy.empty()) return clientSession_;
  SharedSession& session = proxiedClientSessions_[proxy];
  if (!session) session = openSession(proxy);
  return session;
}

void WinHttpTransport::clearCookies() {
  // Exchanges under way keep the old session, and with it the old cookies, until they end.
  SharedSession fresh = openSession(std::string());
  if (!fresh) return;
  std::lock_guard lock(sessionMutex_);
  clientSession_ = std::move(fresh);
  proxiedClientSessions_.clear();
}

const HostRoute* WinHttpTransport::routeFor(const UrlParts& parts) const {
  for (const HostRoute& route : config_.routes) {
    if (route.port == parts.port && route.host.size() == parts.host.size() &&
        startsWithNoCase(parts.host, route.host)) {
      return &route;
    }
  }
  return nullptr;
}

bool WinHttpTransport::certificateVerifies(HINTERNET requestHandle, const std::string& host) const {
  const CERT_CONTEXT* raw = nullptr;
  DWORD size = sizeof raw;
  if (!WinHttpQueryOption(requestHandle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) ||
      raw == nullptr) {
    return false;
  }
  CertContext server(raw);

  // The chain may pass through what the server sent along and end at an extra authority.
  CertStore pool(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!pool) return false;
  if (server->hCertStore != nullptr) {
    CertAddStoreToCollection(pool.get(), server->hCertStore, 0, 0);
  }
  if (authorities_) CertAddStoreToCollection(pool.get(), authorities_.get(), 0, 0);

  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  const CERT_CHAIN_CONTEXT* chainRaw = nullptr;
  if (!CertGetCertificateChain(nullptr, server.get(), nullptr, pool.get(), &chainPara, 0, nullptr,
                               &chainRaw) ||
      chainRaw == nullptr) {
    return false;
  }
  CertChain chain(chainRaw);
  if (chain->cChain < 1 || chain->rgpChain[0]->cElement < 1) return false;

  DWORD policyFlags = 0;
  // Revocation is not asked for, so its status may be unknown; everything else must be clean but
  // for a root of the extra authorities.
  const DWORD errors = chain->TrustStatus.dwErrorStatus &
                       ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  if ((errors & ~CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) return false;
  if ((errors & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) {
    // A root that the system does not know is good only when it is one of the extra ones.
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    const bool selfIssued = CertCompareCertificateName(X509_ASN_ENCODING, &root->pCertInfo->Issuer,
                                                       &root->pCertInfo->Subject);
    bool extra = false;
    if (authorities_ && selfIssued) {
      const CERT_CONTEXT* found = CertFindCertificateInStore(authorities_.get(), X509_ASN_ENCODING,
                                                             0, CERT_FIND_EXISTING, root, nullptr);
      if (found != nullptr) {
        CertFreeCertificateContext(found);
        extra = true;
      }
    }
    if (!extra) return false;
    policyFlags |= CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  }

  std::wstring serverName = widenBytes(host);
  if (serverName.size() > 2 && serverName.front() == L'[' && serverName.back() == L']') {
    serverName = serverName.substr(1, serverName.size() - 2);
  }
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  https.fdwChecks = 0;
  https.pwszServerName = serverName.data();
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.dwFlags = policyFlags;
  policyPara.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS policyStatus{};
  policyStatus.cbSize = sizeof policyStatus;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara,
                                        &policyStatus)) {
    return false;
  }
  return policyStatus.dwError == 0;
}

namespace {

struct Hop {
  std::string verb;
  std::string url;
  UrlParts parts;
  std::optional<std::string> body;
};

DWORD timeoutValue(std::chrono::milliseconds limit) {
  return limit.count() <= 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(limit.count());
}

// A read of the body that failed: a time-out when the stack says so, or when it failed after
// waiting the whole idle limit (some editions of the stack report a time-out as a lost
// connection); otherwise the body was cut.
HttpFailure readFailure(DWORD error, std::chrono::steady_clock::time_point waitStarted,
                        std::chrono::milliseconds idleLimit) {
  if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT || error == ERROR_TIMEOUT) {
    return HttpFailure::kTimeout;
  }
  const auto waited = std::chrono::steady_clock::now() - waitStarted;
  if (idleLimit.count() > 0 && waited >= idleLimit - idleLimit / 10) return HttpFailure::kTimeout;
  return HttpFailure::kReceive;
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

// The value of the first response header of that name, as bytes; nullopt when there is none.
std::optional<std::string> headerValue(const std::string& block, std::string_view name) {
  std::size_t at = block.find("\r\n");
  while (at != std::string::npos && at + 2 < block.size()) {
    const std::size_t start = at + 2;
    const std::size_t end = block.find("\r\n", start);
    const std::string_view line(block.data() + start,
                                (end == std::string::npos ? block.size() : end) - start);
    if (line.size() > name.size() && line[name.size()] == ':' && startsWithNoCase(line, name)) {
      return std::string(trimBlanks(line.substr(name.size() + 1)));
    }
    at = end;
  }
  return std::nullopt;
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

HttpResponse WinHttpTransport::exchange(const HttpRequest& request) {
  HttpResponse response;
  response.finalUrl = request.url;

  Hop hop;
  hop.verb = request.verb;
  hop.url = request.url;
  hop.body = request.body;
  std::optional<UrlParts> first = splitUrl(request.url);
  if (!first) {
    response.failure = HttpFailure::kAddress;
    return response;
  }
  hop.parts = *first;
  const std::string origin = originOf(*first);

  // The session is the cookie store: the transport's own for kClient, one for this exchange
  // otherwise (kept along its redirects). Declared first, so that it outlives every handle below.
  SharedSession session;
  if (request.cookies == CookiePolicy::kClient) {
    session = clientSession(request.proxy);
  } else {
    session = openSession(request.proxy);
  }
  if (!session) {
    response.failure = HttpFailure::kConnect;
    return response;
  }

  const std::chrono::milliseconds connectLimit =
      request.connectTimeout.value_or(config_.stallLimit);
  const std::chrono::milliseconds idleLimit = request.idleTimeout.value_or(config_.stallLimit);
  const bool viaProxy = !request.proxy.empty();

  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) lines.push_back(std::move(wire));
  }
  std::vector<std::string> proxyLines;
  for (const std::string& line : request.proxyHeaderLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) proxyLines.push_back(std::move(wire));
  }
  const std::string agent(cutAtLineBreak(request.userAgent));

  int redirectsLeft = request.maxRedirects;
  for (;;) {
    response.responded = false;
    response.status = 0;
    response.headerBlock.clear();
    response.finalUrl = hop.url;

    const bool secure = hop.parts.scheme == "https";
    const HostRoute* route = viaProxy ? nullptr : routeFor(hop.parts);
    const std::wstring connectHost =
        route ? std::wstring(L"127.0.0.1") : widenBytes(hop.parts.host);
    INTERNET_PORT connectPort =
        static_cast<INTERNET_PORT>(route ? route->loopbackPort : hop.parts.port);
    // The scheme's own port is left to the stack, so that the address a proxy sees carries none.
    if (!route && hop.parts.port == defaultPort(hop.parts.scheme)) {
      connectPort = INTERNET_DEFAULT_PORT;
    }
    std::wstring bareHost = connectHost;
    if (bareHost.size() > 2 && bareHost.front() == L'[' && bareHost.back() == L']') {
      bareHost = bareHost.substr(1, bareHost.size() - 2);
    }
    InternetHandle connection(WinHttpConnect(session.get(), bareHost.c_str(), connectPort, 0));
    if (!connection) {
      response.failure = HttpFailure::kAddress;
      return response;
    }
    const std::wstring verb = widenBytes(hop.verb);
    std::string target = hop.parts.path;
    if (!hop.parts.query.empty()) target += "?" + hop.parts.query;
    const std::wstring path = widenBytes(target);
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
      return response;
    }
    HINTERNET h = handle.get();

    // The stack answers no challenge of the server's (the credentials go out as a line of the
    // request), except the proxy's when a tunnel has to be opened with its credentials.
    const bool tunnel = viaProxy && secure;
    DWORD disable = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
    if (!(tunnel && request.proxyCredentials)) disable |= WINHTTP_DISABLE_AUTHENTICATION;
    if (request.cookies == CookiePolicy::kNone) disable |= WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof redirectPolicy);
    DWORD decompression = 0;
    WinHttpSetOption(h, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

    const int connectMs = static_cast<int>(timeoutValue(connectLimit));
    const int idleMs = static_cast<int>(timeoutValue(idleLimit));
    WinHttpSetTimeouts(h, connectMs, connectMs, idleMs, idleMs);
    DWORD responseTimeout = timeoutValue(idleLimit);
    WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                     sizeof responseTimeout);

    const bool verifyHere = secure && (authorities_ != nullptr || route != nullptr);
    if (verifyHere) {
      DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
      WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security);
      watch->verifier = this;
      watch->hostName = hop.parts.host;
    }
    WinHttpSetStatusCallback(
        h, &onStatus, WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

    // The lines in the order the libcurl edition sends them: Host, the credentials, the agent,
    // then the request's own lines, then the length of the body.
    std::vector<std::string> out;
    if (!namesHeader(lines, "Host")) out.push_back(hostLine(hop.parts));
    if (viaProxy && !tunnel && request.proxyCredentials) {
      out.push_back("Proxy-Authorization: " +
                    basicValue(request.proxyCredentials->user, request.proxyCredentials->password));
    }
    if (request.serverCredentials && originOf(hop.parts) == origin) {
      out.push_back("Authorization: " + basicValue(request.serverCredentials->user,
                                                   request.serverCredentials->password));
    } else if (!hop.parts.user.empty()) {
      out.push_back("Authorization: " +
                    basicValue(percentDecoded(hop.parts.user), percentDecoded(hop.parts.password)));
    }
    if (!agent.empty() && !namesHeader(lines, "User-Agent")) out.push_back("User-Agent: " + agent);
    if (viaProxy && !tunnel) {
      for (const std::string& line : proxyLines) out.push_back(line);
    }
    for (const std::string& line : lines) out.push_back(line);
    if (hop.body && !namesHeader(lines, "Content-Length")) {
      out.push_back("Content-Length: " + std::to_string(hop.body->size()));
    }
    for (const std::string& line : out) {
      const std::wstring wide = widenBytes(line);
      WinHttpAddRequestHeaders(h, wide.c_str(), static_cast<DWORD>(wide.size()),
                               WINHTTP_ADDREQ_FLAG_ADD);
    }
    if (tunnel && request.proxyCredentials) {
      // Inside a tunnel the stack answers the proxy's challenge itself; a header line would be
      // sent to the server as well.
      const std::wstring user = widenUtf8(request.proxyCredentials->user);
      const std::wstring password = widenUtf8(request.proxyCredentials->password);
      WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                            password.c_str(), nullptr);
      WinHttpSetOption(h, WINHTTP_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()),
                       static_cast<DWORD>(user.size()));
      WinHttpSetOption(h, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(password.c_str()),
                       static_cast<DWORD>(password.size()));
    }

    const std::string* body = hop.body ? &*hop.body : nullptr;
    const BOOL sent = WinHttpSendRequest(
        h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
        body && !body->empty() ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA,
        body ? static_cast<DWORD>(body->size()) : 0, body ? static_cast<DWORD>(body->size()) : 0,
        reinterpret_cast<DWORD_PTR>(watch.get()));
    if (watch->certificateRejected) {
      // The callback has closed the request already.
      (void)handle.release();
      response.failure = HttpFailure::kCertificate;
      return response;
    }
    if (!sent) {
      const DWORD error = GetLastError();
      response.failure = classifySend(error, *watch);
      if (response.failure == HttpFailure::kTls && !watch->connected) {
        response.failure = classifyHandshake(connection.get(), secure, connectMs);
      }
      return response;
    }
    if (!WinHttpReceiveResponse(h, nullptr)) {
      const DWORD error = GetLastError();
      response.failure = error == ERROR_WINHTTP_NAME_NOT_RESOLVED ? HttpFailure::kResolve
                                                                  : HttpFailure::kNoResponse;
      return response;
    }

    std::string block = narrowHeader(queryHeaderText(h, WINHTTP_QUERY_RAW_HEADERS_CRLF));
    if (!block.ends_with("\r\n\r\n")) block += block.ends_with("\r\n") ? "\r\n" : "\r\n\r\n";
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                        WINHTTP_NO_HEADER_INDEX);

    if (request.redirects != RedirectPolicy::kStay && isRedirectStatus(status)) {
      const std::optional<std::string> location = headerValue(block, "Location");
      std::optional<std::string> next;
      if (location && !location->empty()) next = resolveUrl(hop.url, *location);
      std::optional<UrlParts> nextParts;
      if (next) nextParts = splitUrl(*next);
      const bool downgrade = request.redirects == RedirectPolicy::kFollowSameOrUp &&
                             hop.parts.scheme == "https" && nextParts &&
                             nextParts->scheme == "http";
      if (nextParts && !downgrade) {
        if (redirectsLeft <= 0) {
          response.failure = HttpFailure::kTooManyRedirects;
          return response;
        }
        --redirectsLeft;
        if (status == 303 && hop.verb != "HEAD") {
          hop.verb = "GET";
          hop.body.reset();
        } else if ((status == 301 || status == 302) && hop.verb == "POST") {
          hop.verb = "GET";
          hop.body.reset();
        }
        hop.url = std::move(*next);
        hop.parts = std::move(*nextParts);
        continue;
      }
    }

    response.responded = true;
    response.status = static_cast<long>(status);
    response.headerBlock = std::move(block);

    // The body, as it comes: what is there is taken at once, so that nothing already received is
    // held back while the stack waits for more.
    std::string buffer;
    buffer.resize(request.bodySink ? 256 * 1024 : 64 * 1024);
    // The stack takes a connection closed before the announced length for the end of the body.
    const bool bodiless =
        hop.verb == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
    const std::optional<std::string> length = headerValue(response.headerBlock, "Content-Length");
    const std::optional<std::string> coding =
        headerValue(response.headerBlock, "Transfer-Encoding");
    std::optional<std::uint64_t> announced;
    if (!bodiless && length && !coding && !length->empty()) {
      std::uint64_t value = 0;
      bool numeric = true;
      for (char c : *length) {
        if (c < '0' || c > '9') {
          numeric = false;
          break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (numeric) announced = value;
    }
    for (;;) {
      // Bytes past the announced length are not this body's (a stack that hands them over would
      // pass a second, smuggled answer off as part of it).
      if (announced && response.bodySize >= *announced) break;
      DWORD available = 0;
      const auto waitStarted = std::chrono::steady_clock::now();
      if (!WinHttpQueryDataAvailable(h, &available)) {
        response.failure = readFailure(GetLastError(), waitStarted, idleLimit);
        return response;
      }
      if (available == 0) break;
      DWORD got = 0;
      if (!WinHttpReadData(h, buffer.data(),
                           std::min<DWORD>(available, static_cast<DWORD>(buffer.size())), &got)) {
        response.failure = readFailure(GetLastError(), waitStarted, idleLimit);
        return response;
      }
      if (got == 0) break;
      if (announced)
        got = static_cast<DWORD>(std::min<std::uint64_t>(got, *announced - response.bodySize));
      const std::string_view piece(buffer.data(), got);
      if (request.bodySink) {
        if (!request.bodySink(piece)) {
          response.failure = HttpFailure::kAborted;
          return response;
        }
      } else {
        response.body.append(piece);
      }
      response.bodySize += got;
    }

    if (announced && response.bodySize < *announced) {
      response.failure = HttpFailure::kReceive;
      return response;
    }
    return response;
  }
}

std::unique_ptr<HttpTransport> HttpTransport::create(TransportConfig config) {
  return WinHttpTransport::make(std::move(config));
}

}  // namespace quelvo::platform
