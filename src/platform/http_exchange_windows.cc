/*
 * Holds the stack-independent part of the Windows HTTP exchange. planExchange turns an HttpRequest
 * into an ExchangePlan: parsed URL, filtered header lines, time limits and the cookie jar. runHops
 * then moves a Hop through a stack-specific send. Each time a header arrives, send calls back into
 * runHops, which stores cookies, decides whether to follow a redirect and otherwise reads the
 * body, bounded by any binding Content-Length. hopLines builds each hop's extra header lines. The
 * file also converts between bytes and wide text, finds loopback routes and verifies server
 * certificates against extra authorities from PEM.
 */
#include "platform/http_exchange_windows.h"

#include <algorithm>

#include "platform/wire_text.h"

namespace quelvo::platform::windows_http {
namespace {

// kAnswer makes this hop's response the final one. kTooMany ends the exchange with a failure.
enum class RedirectStep { kAnswer, kFollow, kTooMany };

// Both stacks report a time-out with this code (ERROR_WINHTTP_TIMEOUT, ERROR_INTERNET_TIMEOUT);
// neither stack's header can be included here to name it.
constexpr DWORD kStackTimeout = 12002;

// The value is "Basic " followed by the base64 of "user:password".
std::string basicValue(const std::string& user, const std::string& password) {
  return "Basic " + base64Encoded(user + ":" + password);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" turns into one byte only when two hex digits follow it, so "a%40b" gives "a@b". A sequence
// such as "%zz", or a "%" near the end, is copied as it is.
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
  // Cutting at the first line break keeps one caller line from adding further header lines.
  line = cutAtLineBreak(line);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string();
  return std::string(line);
}

// The colon must follow the name directly, so "Hostname: x" and "Host : x" do not name Host.
bool namesHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (startsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
      return true;
    }
  }
  return false;
}

std::string hostLine(const UrlParts& parts) {
  // The port is written only when it differs from the scheme's default. https on 443 gives "Host:
  // h", and http on 8080 gives "Host: h:8080".
  if (parts.port == defaultPort(parts.scheme)) return "Host: " + parts.host;
  return "Host: " + parts.host + ":" + std::to_string(parts.port);
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of the first response header of that name, as bytes; nullopt when there is none.
std::optional<std::string> headerValue(const std::string& block, std::string_view name) {
  // The search starts after the first CR LF, so the status line is never read as a header. The
  // ending blank line matches no name.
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

// A read of the body that failed: a time-out when the stack says so, or when it failed after
// waiting the whole idle limit (some editions of the stacks report a time-out as a lost
// connection); otherwise the body was cut. A read that brought bytes was not idle, however long
// it took to fill its buffer.
HttpFailure readFailure(DWORD error, std::chrono::steady_clock::time_point waitStarted,
                        std::chrono::milliseconds idleLimit, bool broughtBytes) {
  if (error == kStackTimeout || error == WSAETIMEDOUT || error == ERROR_TIMEOUT) {
    return HttpFailure::kTimeout;
  }
  if (broughtBytes) return HttpFailure::kReceive;
  const auto waited = std::chrono::steady_clock::now() - waitStarted;
  // A failed read that waited at least nine tenths of the idle limit counts as a time-out. A limit
  // of 30 s gives 27 s. A limit of zero never counts in this way.
  if (idleLimit.count() > 0 && waited >= idleLimit - idleLimit / 10) return HttpFailure::kTimeout;
  return HttpFailure::kReceive;
}

// The length the header announces for the body, when it announces one that binds.
std::optional<std::uint64_t> announcedLength(const std::string& block, const std::string& verb,
                                             long status) {
  // HEAD answers and the 1xx, 204 and 304 statuses carry no body, so no length binds them.
  const bool bodiless =
      verb == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
  if (bodiless) return std::nullopt;
  const std::optional<std::string> length = headerValue(block, "Content-Length");
  // Any Transfer-Encoding header overrides Content-Length, and an empty length binds nothing.
  if (!length || length->empty() || headerValue(block, "Transfer-Encoding")) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : *length) {
    // The value is already trimmed of blanks. A sign, inner space or comma makes the length
    // non-binding.
    if (c < '0' || c > '9') return std::nullopt;
    // A length beyond what 64 bits hold binds nothing: the stack's own end of the body holds.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

void storeCookies(const ExchangePlan& plan, const Hop& hop, const std::string& headerBlock) {
  // Cookies are stored from every hop, redirects included, since this runs before followRedirect.
  // A null jar means CookiePolicy::kNone.
  if (plan.jar != nullptr) plan.jar->storeFrom(hop.parts, headerBlock, CookieJar::Clock::now());
}

std::string endedHeaderBlock(std::string block) {
  // The block must end with a blank line. "...\r\nA: b" gets "\r\n\r\n", and "...A: b\r\n" gets
  // one more "\r\n".
  if (!block.ends_with("\r\n\r\n")) block += block.ends_with("\r\n") ? "\r\n" : "\r\n\r\n";
  return block;
}

RedirectStep followRedirect(const HttpRequest& request, Hop& hop, long status,
                            const std::string& headerBlock, int& redirectsLeft) {
  if (request.redirects == RedirectPolicy::kStay || !isRedirectStatus(status)) {
    return RedirectStep::kAnswer;
  }
  const std::optional<std::string> location = headerValue(headerBlock, "Location");
  std::optional<std::string> next;
  if (location && !location->empty()) next = resolveUrl(hop.url, *location);
  std::optional<UrlParts> nextParts;
  if (next) nextParts = splitUrl(*next);
  // A missing, empty or unresolvable Location makes the redirect response itself the answer.
  if (!nextParts) return RedirectStep::kAnswer;
  // Under kFollowSameOrUp a move from https to http is not followed, and the redirect is answered
  // instead.
  const bool downgrade = request.redirects == RedirectPolicy::kFollowSameOrUp &&
                         hop.parts.scheme == "https" && nextParts->scheme == "http";
  if (downgrade) return RedirectStep::kAnswer;
  // The count is checked before it is lowered. With maxRedirects 2, two redirects are followed and
  // a third gives kTooMany.
  if (redirectsLeft <= 0) return RedirectStep::kTooMany;
  --redirectsLeft;
  // 303 makes every verb but HEAD a bodiless GET. 301 and 302 do so only for POST. 307 and 308
  // keep both verb and body.
  if (status == 303 && hop.verb != "HEAD") {
    hop.verb = "GET";
    hop.body.reset();
  } else if ((status == 301 || status == 302) && hop.verb == "POST") {
    hop.verb = "GET";
    hop.body.reset();
  }
  // The hop changes in place, and runHops sends it again on the next turn of its loop.
  hop.url = std::move(*next);
  hop.parts = std::move(*nextParts);
  return RedirectStep::kFollow;
}

void readBody(const HttpRequest& request, const ExchangePlan& plan, const Hop& hop,
              HttpResponse& response, std::size_t bufferSize, const ReadPiece& read) {
  // Bytes past the announced length are not this body's (a stack that hands them over would pass
  // a second, smuggled answer off as part of it), and the stacks take a connection closed before
  // that length for the end of the body.
  const std::optional<std::uint64_t> announced =
      announcedLength(response.headerBlock, hop.verb, response.status);
  std::string buffer(bufferSize, '\0');
  for (;;) {
    // An announced length of 0 ends the body without a read.
    if (announced && response.bodySize >= *announced) break;
    const auto waitStarted = std::chrono::steady_clock::now();
    DWORD got = 0;
    const bool readOk = read(buffer.data(), static_cast<DWORD>(buffer.size()), got);
    // The error is taken at once, before later calls can overwrite it.
    const DWORD error = readOk ? 0 : GetLastError();
    // A read that fails may still hand over what it got before the failure.
    if (announced) {
      // Bytes beyond the length are cut. With 100 announced, 90 already read and 16 got, only 10
      // are kept.
      got = static_cast<DWORD>(std::min<std::uint64_t>(got, *announced - response.bodySize));
    }
    if (got > 0) {
      const std::string_view piece(buffer.data(), got);
      if (request.bodySink) {
        // A sink that returns false stops the download as aborted, with no further read.
        if (!request.bodySink(piece)) {
          response.failure = HttpFailure::kAborted;
          return;
        }
      } else {
        response.body.append(piece);
      }
      response.bodySize += got;
    }
    // The body is whole once the announced length has come, whatever the read said about what
    // follows it.
    if (announced && response.bodySize >= *announced) break;
    if (!readOk) {
      response.failure = readFailure(error, waitStarted, plan.idleLimit, got > 0);
      return;
    }
    // A successful read of zero bytes is the stack's end of the body.
    if (got == 0) break;
  }
  // A body that ends short of the announced length fails as kReceive, even though the stack saw an
  // end.
  if (announced && response.bodySize < *announced) response.failure = HttpFailure::kReceive;
}

}  // namespace

// Each byte becomes the wide unit of the same value, so 0xC3 becomes U+00C3, with no UTF-8
// decoding. narrowHeader undoes this for units up to 0xFF.
std::wstring widenBytes(std::string_view bytes) {
  std::wstring wide(bytes.size(), L'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  }
  return wide;
}

// Units above 0xFF go through the ANSI code page and become "?" when they cannot be converted.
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

// Only valid UTF-8 is decoded. Anything else is widened byte by byte through widenBytes.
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

// The brackets are dropped, so "[::1]" becomes "::1". A bare "[]" is left as it is.
std::wstring bareHostName(std::wstring host) {
  if (host.size() > 2 && host.front() == L'[' && host.back() == L']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// Only https gets 443; every other scheme gets 80.
long defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// Each PEM certificate that decodes is added to a memory store, and blocks that fail are skipped.
// The store is kept only when at least one certificate went in. Otherwise verifies has no extra
// authorities.
AuthorityCheck AuthorityCheck::fromPem(std::string_view pem) {
  AuthorityCheck check;
  if (pem.empty()) return check;
  CertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) return check;
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  // The END marker is searched from the current BEGIN. A BEGIN without a later END stops the loop.
  for (std::size_t at = pem.find(kBegin); at != std::string_view::npos;
       at = pem.find(kBegin, at + kBegin.size())) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string_view::npos) break;
    const std::string block(pem.substr(at, end + kEnd.size() - at));
    DWORD size = 0;
    // The first call only measures the decoded size. The second decodes into a buffer of that
    // size.
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr)) {
      continue;
    }
    if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      ++added;
    }
  }
  if (added > 0) check.store_ = std::move(store);
  return check;
}

bool AuthorityCheck::verifies(const CERT_CONTEXT* server, const std::string& host) const {
  if (server == nullptr) return false;
  // The chain may pass through what the server sent along and end at an extra authority.
  CertStore pool(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!pool) return false;
  if (server->hCertStore != nullptr) {
    CertAddStoreToCollection(pool.get(), server->hCertStore, 0, 0);
  }
  if (store_) CertAddStoreToCollection(pool.get(), store_.get(), 0, 0);

  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  const CERT_CHAIN_CONTEXT* chainRaw = nullptr;
  if (!CertGetCertificateChain(nullptr, server, nullptr, pool.get(), &chainPara, 0, nullptr,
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
  // Any error besides an untrusted root, revocation status aside, fails the check.
  if ((errors & ~CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) return false;
  if ((errors & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) {
    // A root that the system does not know is good only when it is one of the extra ones.
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // The last element of the first simple chain is its root.
    const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    const bool selfIssued = CertCompareCertificateName(X509_ASN_ENCODING, &root->pCertInfo->Issuer,
                                                       &root->pCertInfo->Subject);
    bool extra = false;
    // A root unknown to the system passes only when it is self-issued and appears in the extra
    // store.
    if (store_ && selfIssued) {
      const CERT_CONTEXT* found = CertFindCertificateInStore(store_.get(), X509_ASN_ENCODING, 0,
                                                             CERT_FIND_EXISTING, root, nullptr);
      if (found != nullptr) {
        CertFreeCertificateContext(found);
        extra = true;
      }
    }
    if (!extra) return false;
    // The root is already accepted, so the SSL policy is told not to fail on an unknown authority.
    policyFlags |= CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  }

  std::wstring serverName = bareHostName(widenBytes(host));
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  // A zero value ignores no error, the host name check included.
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
  // A successful call only means that the policy ran. The chain passes only when it reports no
  // error.
  return policyStatus.dwError == 0;
}

const HostRoute* routeFor(const TransportConfig& config, const UrlParts& parts) {
  for (const HostRoute& route : config.routes) {
    // The first route wins. Its port must be equal, and its host is compared without regard to
    // case.
    if (route.port == parts.port && equalsNoCase(parts.host, route.host)) return &route;
  }
  return nullptr;
}

std::optional<ExchangePlan> planExchange(const HttpRequest& request,
                                         const ExchangeContext& context) {
  std::optional<UrlParts> first = splitUrl(request.url);
  // A URL that cannot be split yields no plan.
  if (!first) return std::nullopt;
  ExchangePlan plan;
  plan.first.verb = request.verb;
  plan.first.url = request.url;
  plan.first.body = request.body;
  plan.first.parts = std::move(*first);
  plan.origin = originOf(plan.first.parts);
  // A per-request time-out overrides the configured stall limit.
  plan.connectLimit = request.connectTimeout.value_or(context.config.stallLimit);
  plan.idleLimit = request.idleTimeout.value_or(context.config.stallLimit);
  plan.viaProxy = !request.proxy.empty();
  for (const std::string& line : request.headerLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) plan.lines.push_back(std::move(wire));
  }
  for (const std::string& line : request.proxyHeaderLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) plan.proxyLines.push_back(std::move(wire));
  }
  plan.agent = std::string(cutAtLineBreak(request.userAgent));
  // kPerRequest makes a fresh jar that the plan owns through ownJar. That jar lives only as long
  // as the plan does.
  switch (request.cookies) {
    case CookiePolicy::kClient:
      plan.jar = &context.clientJar;
      break;
    case CookiePolicy::kPerRequest:
      plan.ownJar = std::make_unique<CookieJar>();
      plan.jar = plan.ownJar.get();
      break;
    case CookiePolicy::kNone:
      break;
  }
  return plan;
}

std::vector<std::string> hopLines(const HttpRequest& request, const ExchangePlan& plan,
                                  const Hop& hop, bool tunnel) {
  std::vector<std::string> out;
  // A Host line from the caller takes the place of the built one.
  if (!namesHeader(plan.lines, "Host")) out.push_back(hostLine(hop.parts));
  // Proxy credentials go only on plain proxied requests, never when the request is tunnelled.
  if (plan.viaProxy && !tunnel && request.proxyCredentials) {
    out.push_back("Proxy-Authorization: " +
                  basicValue(request.proxyCredentials->user, request.proxyCredentials->password));
  }
  // Server credentials are sent only while the hop stays at the first origin. After a redirect
  // elsewhere, only user info in that hop's URL is sent.
  if (request.serverCredentials && originOf(hop.parts) == plan.origin) {
    out.push_back("Authorization: " +
                  basicValue(request.serverCredentials->user, request.serverCredentials->password));
  } else if (!hop.parts.user.empty()) {
    out.push_back("Authorization: " +
                  basicValue(percentDecoded(hop.parts.user), percentDecoded(hop.parts.password)));
  }
  if (!plan.agent.empty() && !namesHeader(plan.lines, "User-Agent")) {
    out.push_back("User-Agent: " + plan.agent);
  }
  if (plan.jar != nullptr) {
    // The jar is asked again for each hop, so a redirect to another host sends that host's
    // cookies.
    const std::string cookies = plan.jar->cookieLineFor(hop.parts, CookieJar::Clock::now());
    if (!cookies.empty()) out.push_back("Cookie: " + cookies);
  }
  if (plan.viaProxy && !tunnel) {
    for (const std::string& line : plan.proxyLines) out.push_back(line);
  }
  // The caller's own lines come after the built ones.
  for (const std::string& line : plan.lines) out.push_back(line);
  if (hop.body && !namesHeader(plan.lines, "Content-Length")) {
    out.push_back("Content-Length: " + std::to_string(hop.body->size()));
  }
  return out;
}

ConnectTarget connectTargetFor(const TransportConfig& config, const UrlParts& parts,
                               bool viaProxy) {
  ConnectTarget target;
  target.route = viaProxy ? nullptr : routeFor(config, parts);
  target.host = target.route ? std::wstring(L"127.0.0.1") : bareHostName(widenBytes(parts.host));
  target.port = static_cast<unsigned short>(target.route ? target.route->loopbackPort : parts.port);
  return target;
}

std::wstring requestTarget(const UrlParts& parts) {
  return widenBytes(parts.query.empty() ? parts.path : parts.path + "?" + parts.query);
}

DWORD timeoutMilliseconds(std::chrono::milliseconds limit) {
  // A limit of zero or below becomes 0xFFFFFFFF, the value Windows uses for INFINITE.
  return limit.count() <= 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(limit.count());
}

HttpResponse runHops(const HttpRequest& request, ExchangePlan& plan, const SendHop& send) {
  HttpResponse response;
  // The first hop is moved out, which leaves plan.first empty.
  Hop hop = std::move(plan.first);
  int redirectsLeft = request.maxRedirects;
  // send calls this once a hop's header has arrived. It changes hop through the reference it
  // captures.
  const HopAnswered answered = [&](HopHeader header) {
    header.block = endedHeaderBlock(std::move(header.block));
    storeCookies(plan, hop, header.block);
    switch (followRedirect(request, hop, header.status, header.block, redirectsLeft)) {
      case RedirectStep::kFollow:
        return HopResult::kNextHop;
      case RedirectStep::kTooMany:
        response.failure = HttpFailure::kTooManyRedirects;
        return HopResult::kDone;
      case RedirectStep::kAnswer:
        break;
    }
    response.responded = true;
    response.status = header.status;
    response.headerBlock = std::move(header.block);
    readBody(request, plan, hop, response, header.bufferSize, header.read);
    return HopResult::kDone;
  };
  for (;;) {
    // Resetting before each send keeps a hop that fails from reporting the previous hop's status
    // or header.
    response.responded = false;
    response.status = 0;
    response.headerBlock.clear();
    response.finalUrl = hop.url;
    // kNextHop comes only after a followed redirect, and then the loop sends the updated hop.
    if (send(hop, response, answered) == HopResult::kDone) return response;
  }
}

}  // namespace quelvo::platform::windows_http
