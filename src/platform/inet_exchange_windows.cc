// windows.h first: the other two rely on its types.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>
// clang-format on

#include "platform/inet_exchange_windows.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace quelvo::platform {
namespace {

using windows_http::AuthorityCheck;
using windows_http::ExchangeContext;
using windows_http::ExchangePlan;
using windows_http::Hop;
using windows_http::RedirectStep;
using windows_http::widenBytes;

struct InternetCloser {
  void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// A sink's reads: large, since under Wine each read is a round trip through its server, and the
// body is written out piece by piece, so the piece's size is all the memory it takes.
constexpr std::size_t kSinkBuffer = 1024 * 1024;
constexpr std::size_t kMemoryBuffer = 64 * 1024;

// What the status callback saw of one hop: how far the request got, and whether this transport
// refused the certificate.
struct HopWatch {
  std::atomic_bool connected{false};
  std::atomic_bool sent{false};
  // Set when this transport checks the certificate itself; the callback then does it before the
  // request leaves.
  const AuthorityCheck* verifier = nullptr;
  std::string hostName;
  std::atomic_bool certificateRejected{false};
  // Set only once the check has passed: a request that reached no check is refused as well.
  std::atomic_bool verified{false};
};

void CALLBACK onStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* watch = reinterpret_cast<HopWatch*>(context);
  if (watch == nullptr) return;
  if (status == INTERNET_STATUS_REQUEST_SENT) {
    watch->sent = true;
    return;
  }
  if (status != INTERNET_STATUS_SENDING_REQUEST) return;
  watch->connected = true;
  if (watch->verifier == nullptr || watch->certificateRejected) return;
  const CERT_CHAIN_CONTEXT* raw = nullptr;
  DWORD size = sizeof raw;
  bool verifies = false;
  if (InternetQueryOptionW(handle, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &raw, &size) &&
      raw != nullptr) {
    const windows_http::CertChain chain(raw);
    if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
      verifies = watch->verifier->verifies(chain->rgpChain[0]->rgpElement[0]->pCertContext,
                                           watch->hostName);
    }
  }
  if (verifies) {
    watch->verified = true;
    return;
  }
  // The request has not left yet: closing it keeps a server whose certificate does not verify
  // from getting it.
  watch->certificateRejected = true;
  InternetCloseHandle(handle);
}

HttpFailure classifySend(DWORD error, const HopWatch& watch) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return HttpFailure::kResolve;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return HttpFailure::kAddress;
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return HttpFailure::kCertificate;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return HttpFailure::kTls;
    default:
      break;
  }
  if (watch.sent) return HttpFailure::kNoResponse;
  if (watch.connected) return HttpFailure::kSend;
  return HttpFailure::kConnect;
}

DWORD timeoutValue(std::chrono::milliseconds limit) {
  return limit.count() <= 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(limit.count());
}

std::wstring rawHeaders(HINTERNET handle) {
  std::wstring text(2048, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (HttpQueryInfoW(handle, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr)) {
      text.resize(size / sizeof(wchar_t));
      return text;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    text.assign(size / sizeof(wchar_t) + 1, L'\0');
  }
  return std::wstring();
}

class WinInetExchanger final : public InetExchanger {
 public:
  explicit WinInetExchanger(InternetHandle session) : session_(std::move(session)) {}

  HttpResponse exchange(const HttpRequest& request, const ExchangeContext& context) override;

 private:
  // The stack's own settings all stay off: no agent, no proxy, synchronous calls.
  InternetHandle session_;
};

HttpResponse WinInetExchanger::exchange(const HttpRequest& request,
                                        const ExchangeContext& context) {
  HttpResponse response;
  response.finalUrl = request.url;
  std::optional<ExchangePlan> planned = windows_http::planExchange(request, context);
  if (!planned) {
    response.failure = HttpFailure::kAddress;
    return response;
  }
  ExchangePlan& plan = *planned;

  Hop hop = std::move(plan.first);
  int redirectsLeft = request.maxRedirects;
  for (;;) {
    response.responded = false;
    response.status = 0;
    response.headerBlock.clear();
    response.finalUrl = hop.url;

    const bool secure = hop.parts.scheme == "https";
    const HostRoute* route = windows_http::routeFor(context.config, hop.parts);
    const std::wstring connectHost =
        route ? std::wstring(L"127.0.0.1") : windows_http::bareHostName(widenBytes(hop.parts.host));
    const auto connectPort =
        static_cast<INTERNET_PORT>(route ? route->loopbackPort : hop.parts.port);
    InternetHandle connection(InternetConnectW(session_.get(), connectHost.c_str(), connectPort,
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
      response.failure = HttpFailure::kAddress;
      return response;
    }
    const std::wstring verb = widenBytes(hop.verb);
    std::string target = hop.parts.path;
    if (!hop.parts.query.empty()) target += "?" + hop.parts.query;
    const std::wstring path = widenBytes(target);
    // Nothing from or into the system's cache, no cookies of the stack's own store (they are the
    // transport's), no redirect, challenge or dialog answered by the stack.
    DWORD openFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_UI;
    if (secure) openFlags |= INTERNET_FLAG_SECURE;
    // Made before the request handle, so that it outlives every callback of the request.
    auto watch = std::make_unique<HopWatch>();
    InternetHandle handle(
        HttpOpenRequestW(connection.get(), verb.c_str(), path.c_str(),
                         request.version == HttpVersion::k10 ? L"HTTP/1.0" : L"HTTP/1.1", nullptr,
                         nullptr, openFlags, reinterpret_cast<DWORD_PTR>(watch.get())));
    if (!handle) {
      response.failure = HttpFailure::kAddress;
      return response;
    }
    HINTERNET h = handle.get();

    DWORD connectMs = timeoutValue(plan.connectLimit);
    DWORD idleMs = timeoutValue(plan.idleLimit);
    InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &idleMs, sizeof idleMs);
    InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &idleMs, sizeof idleMs);

    // The certificate is checked here, for every request, when the stack is about to send it:
    // WinInet remembers the certificate errors a request was told to accept, for every later
    // request to that server in the process, so its own check cannot be left on for some requests
    // and off for others. The check is the same as over WinHTTP, revocation not asked about.
    if (secure) {
      DWORD security = 0;
      DWORD securitySize = sizeof security;
      InternetQueryOptionW(h, INTERNET_OPTION_SECURITY_FLAGS, &security, &securitySize);
      security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_REVOCATION;
      InternetSetOptionW(h, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
      watch->verifier = &context.authorities;
      watch->hostName = hop.parts.host;
    }
    // Without the callback the certificate goes unchecked: such a request is not sent.
    if (InternetSetStatusCallbackW(h, &onStatus) == INTERNET_INVALID_STATUS_CALLBACK && secure) {
      response.failure = HttpFailure::kCertificate;
      return response;
    }

    for (const std::string& line : windows_http::hopLines(request, plan, hop, false)) {
      const std::wstring wide = widenBytes(line);
      // The stack has a Host line of its own for the server it connects to: ours replaces it.
      DWORD mode = HTTP_ADDREQ_FLAG_ADD;
      if (line.starts_with("Host:")) mode |= HTTP_ADDREQ_FLAG_REPLACE;
      HttpAddRequestHeadersW(h, wide.c_str(), static_cast<DWORD>(wide.size()), mode);
    }

    std::string* body = hop.body ? &*hop.body : nullptr;
    const BOOL sent =
        HttpSendRequestW(h, nullptr, 0, body && !body->empty() ? body->data() : nullptr,
                         body ? static_cast<DWORD>(body->size()) : 0);
    if (watch->certificateRejected) {
      // The callback has closed the request already.
      (void)handle.release();
      response.failure = HttpFailure::kCertificate;
      return response;
    }
    if (!sent) {
      response.failure = classifySend(GetLastError(), *watch);
      return response;
    }
    if (watch->verifier != nullptr && !watch->verified) {
      response.failure = HttpFailure::kCertificate;
      return response;
    }

    std::string block = windows_http::endedHeaderBlock(windows_http::narrowHeader(rawHeaders(h)));
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    HttpQueryInfoW(h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize,
                   nullptr);
    windows_http::storeCookies(plan, hop, block);

    switch (windows_http::followRedirect(request, hop, static_cast<long>(status), block,
                                         redirectsLeft)) {
      case RedirectStep::kFollow:
        continue;
      case RedirectStep::kTooMany:
        response.failure = HttpFailure::kTooManyRedirects;
        return response;
      case RedirectStep::kAnswer:
        break;
    }

    response.responded = true;
    response.status = static_cast<long>(status);
    response.headerBlock = std::move(block);
    windows_http::readBody(request, plan, hop, response,
                           request.bodySink ? kSinkBuffer : kMemoryBuffer,
                           [h](char* buffer, DWORD size, DWORD& got) {
                             return InternetReadFile(h, buffer, size, &got) != FALSE;
                           });
    return response;
  }
}

}  // namespace

std::unique_ptr<InetExchanger> InetExchanger::create() {
  InternetHandle session(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) return nullptr;
  return std::make_unique<WinInetExchanger>(std::move(session));
}

}  // namespace quelvo::platform
