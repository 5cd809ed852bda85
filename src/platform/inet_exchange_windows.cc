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
using windows_http::HopResult;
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

  HttpResponse exchange(const HttpRequest& request, ExchangePlan& plan,
                        const ExchangeContext& context) override;

 private:
  // The stack's own settings all stay off: no agent, no proxy, synchronous calls.
  InternetHandle session_;
};

HttpResponse WinInetExchanger::exchange(const HttpRequest& request, ExchangePlan& plan,
                                        const ExchangeContext& context) {
  return windows_http::runHops(
      request, plan,
      [&](const Hop& hop, HttpResponse& response, const windows_http::HopAnswered& answered) {
        const bool secure = hop.parts.scheme == "https";
        const windows_http::ConnectTarget target =
            windows_http::connectTargetFor(context.config, hop.parts, false);
        InternetHandle connection(InternetConnectW(session_.get(), target.host.c_str(), target.port,
                                                   nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection) {
          response.failure = HttpFailure::kAddress;
          return HopResult::kDone;
        }
        const std::wstring verb = widenBytes(hop.verb);
        const std::wstring path = windows_http::requestTarget(hop.parts);
        // Nothing from or into the system's cache, no cookies of the stack's own store (they are
        // the transport's), no redirect, challenge or dialog answered by the stack.
        DWORD openFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                          INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                          INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_UI;
        if (secure) openFlags |= INTERNET_FLAG_SECURE;
        // Made before the request handle, so that it outlives every callback of the request.
        auto watch = std::make_unique<HopWatch>();
        InternetHandle handle(HttpOpenRequestW(
            connection.get(), verb.c_str(), path.c_str(),
            request.version == HttpVersion::k10 ? L"HTTP/1.0" : L"HTTP/1.1", nullptr, nullptr,
            openFlags, reinterpret_cast<DWORD_PTR>(watch.get())));
        if (!handle) {
          response.failure = HttpFailure::kAddress;
          return HopResult::kDone;
        }
        HINTERNET h = handle.get();

        DWORD connectMs = windows_http::timeoutMilliseconds(plan.connectLimit);
        DWORD idleMs = windows_http::timeoutMilliseconds(plan.idleLimit);
        InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
        InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &idleMs, sizeof idleMs);
        InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &idleMs, sizeof idleMs);

        // The certificate is checked here, for every request, when the stack is about to send it:
        // WinInet remembers the certificate errors a request was told to accept, for every later
        // request to that server in the process, so its own check cannot be left on for some
        // requests and off for others. The check is the same as over WinHTTP, revocation not asked
        // about.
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
        if (InternetSetStatusCallbackW(h, &onStatus) == INTERNET_INVALID_STATUS_CALLBACK &&
            secure) {
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }

        for (const std::string& line : windows_http::hopLines(request, plan, hop, false)) {
          const std::wstring wide = widenBytes(line);
          // The stack has a Host line of its own for the server it connects to: ours replaces it.
          DWORD mode = HTTP_ADDREQ_FLAG_ADD;
          if (line.starts_with("Host:")) mode |= HTTP_ADDREQ_FLAG_REPLACE;
          HttpAddRequestHeadersW(h, wide.c_str(), static_cast<DWORD>(wide.size()), mode);
        }

        const std::string* body = hop.body ? &*hop.body : nullptr;
        const BOOL sent = HttpSendRequestW(
            h, nullptr, 0, body && !body->empty() ? const_cast<char*>(body->data()) : nullptr,
            body ? static_cast<DWORD>(body->size()) : 0);
        if (watch->certificateRejected) {
          // The callback has closed the request already.
          (void)handle.release();
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }
        if (!sent) {
          response.failure = classifySend(GetLastError(), *watch);
          return HopResult::kDone;
        }
        if (watch->verifier != nullptr && !watch->verified) {
          response.failure = HttpFailure::kCertificate;
          return HopResult::kDone;
        }

        DWORD status = 0;
        DWORD statusSize = sizeof status;
        HttpQueryInfoW(h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize,
                       nullptr);
        return answered({windows_http::narrowHeader(rawHeaders(h)), static_cast<long>(status),
                         [h](char* buffer, DWORD size, DWORD& got) {
                           return InternetReadFile(h, buffer, size, &got) != FALSE;
                         },
                         request.bodySink ? kSinkBuffer : kMemoryBuffer});
      });
}

}  // namespace

std::unique_ptr<InetExchanger> InetExchanger::create() {
  InternetHandle session(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) return nullptr;
  return std::make_unique<WinInetExchanger>(std::move(session));
}

}  // namespace quelvo::platform
