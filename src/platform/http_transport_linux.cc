// The transport over libcurl.

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/http_transport.h"
#include "platform/url.h"
#include "platform/wire_text.h"

namespace quelvo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Deleters that let unique_ptr free curl's easy handle, header lists and share handle when they go
// out of scope.
struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

struct ShareCleanup {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareCleanup>;

// curl_global_init runs once per process, on the first call, inside a thread-safe static
// initializer; a failure is kept, so create returns nullptr from then on.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The kClient cookie store: a share handle that every exchange of one transport object uses.
// Several threads may run exchanges at once, so curl locks it through these callbacks, one mutex
// for each kind of shared data.
class CookieShare {
 public:
  // When curl_share_init fails, share_ stays null, no option is set and share() returns nullptr.
  CookieShare() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieShare::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
    // The callbacks are static, so this pointer, handed back to them as user, is how they find the
    // mutexes; it is also why the object can be neither copied nor moved.
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    // Only cookies are shared; every other kind of data stays with each easy handle.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  CookieShare(const CookieShare&) = delete;
  CookieShare& operator=(const CookieShare&) = delete;

  CURLSH* share() const { return share_.get(); }

 private:
  // A curl_lock_data value indexes the array directly, and any value at or past
  // CURL_LOCK_DATA_LAST falls back to slot 0, so lock and unlock of the same kind always pick the
  // same mutex.
  static std::size_t slot(curl_lock_data data) {
    const auto index = static_cast<std::size_t>(data);
    return index < kSlots ? index : 0;
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CookieShare*>(user)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CookieShare*>(user)->mutexes_[slot(data)].unlock();
  }

  static constexpr std::size_t kSlots = CURL_LOCK_DATA_LAST;
  // Declared before the handle, so that the handle goes first.
  std::array<std::mutex, kSlots> mutexes_;
  ShareHandle share_;
};

// The origin of an address, empty when the address does not split.
std::string originOfUrl(const std::string& url) {
  const std::optional<UrlParts> parts = splitUrl(url);
  return parts ? originOf(*parts) : std::string();
}

// The state of one exchange, shared with curl's callbacks.
struct Exchange {
  // url starts as the request's address and is replaced by each redirect that is followed.
  Exchange(const HttpRequest& forRequest, HttpResponse& intoResponse)
      : request(forRequest), response(intoResponse), url(forRequest.url) {}

  const HttpRequest& request;
  HttpResponse& response;
  std::string url;
  // Starts at maxRedirects and drops by one for each redirect followed.
  int redirectsLeft = 0;
  // Zero turns the stall check in onProgress off.
  std::chrono::milliseconds idleLimit{0};

  // This hop.
  bool headerOpen = false;
  // Restarted at each status line, so after an interim 100 answer it holds only the final header.
  std::string block;
  long status = 0;
  std::string location;
  std::optional<std::string> redirectTo;
  bool tooManyRedirects = false;
  bool sinkStopped = false;
  // A HEAD that sends a body goes out as a custom verb, for which curl would wait for a body;
  // the exchange ends at the final header instead.
  bool endAtHeader = false;
  bool endedAtHeader = false;
  bool stalled = false;
  // onProgress compares curl's byte counters with lastDown and lastUp to tell whether anything
  // moved since lastActivity.
  Clock::time_point lastActivity;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;

  // Called before each hop; the response's header fields are reset too, so a redirect's header
  // never survives into the answer.
  void startHop() {
    headerOpen = false;
    block.clear();
    status = 0;
    location.clear();
    redirectTo.reset();
    stalled = false;
    lastActivity = Clock::now();
    lastDown = lastUp = 0;
    response.responded = false;
    response.status = 0;
    response.headerBlock.clear();
  }

  // At the end of a final header: whether this is a redirect to follow. False stops the
  // exchange (too many redirects).
  bool decideRedirect() {
    // Returning true with redirectTo unset means this header is the answer.
    if (request.redirects == RedirectPolicy::kStay || location.empty()) return true;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
      return true;
    }
    // The Location is resolved against the current hop's address, so a relative one works; one
    // that does not resolve leaves this header as the answer.
    std::optional<std::string> target = resolveUrl(url, location);
    if (!target) return true;
    if (request.redirects == RedirectPolicy::kFollowSameOrUp && startsWithNoCase(url, "https:") &&
        startsWithNoCase(*target, "http:")) {
      return true;
    }
    // With maxRedirects 2, two redirects are followed and the third ends the exchange with
    // kTooManyRedirects; with 0 the first one does.
    if (redirectsLeft <= 0) {
      tooManyRedirects = true;
      return false;
    }
    redirectTo = std::move(target);
    return true;
  }
};

// Reads up to three digits after the first space: "HTTP/1.1 404 Not Found" gives 404, a non-digit
// among them gives 0, and "HTTP/1.1 20" gives 20.
long statusOf(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i) {
    if (statusLine[i] < '0' || statusLine[i] > '9') return 0;
    code = code * 10 + (statusLine[i] - '0');
  }
  return code;
}

// Curl calls this once per header line; returning anything other than length aborts the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  exchange.lastActivity = Clock::now();
  if (line.starts_with("HTTP/")) {
    exchange.headerOpen = true;
    exchange.block.assign(line);
    exchange.status = statusOf(line);
    // Cleared at each status line so that a Location counts only for the header it came in.
    exchange.location.clear();
    return length;
  }
  // Trailers of a chunked body, or anything else after the header, are not part of it.
  if (!exchange.headerOpen) return length;
  exchange.block.append(line);
  // The empty line closes a header; only here is it decided whether it is interim, a redirect or
  // the final answer.
  if (line == "\r\n" || line == "\n") {
    exchange.headerOpen = false;
    // An interim answer (100 Continue); the final one follows.
    if (exchange.status >= 100 && exchange.status < 200) return length;
    // Returning 0 aborts the transfer; classify turns that into kTooManyRedirects.
    if (!exchange.decideRedirect()) return 0;
    // A redirect to follow: its body is not wanted, so this transfer ends here.
    if (exchange.redirectTo) return 0;
    exchange.response.responded = true;
    exchange.response.status = exchange.status;
    exchange.response.headerBlock = exchange.block;
    // classify reports kNone for this abort, since endedAtHeader is set.
    if (exchange.endAtHeader) {
      exchange.endedAtHeader = true;
      return 0;
    }
    return length;
  }
  if (startsWithNoCase(line, "location:")) {
    // 9 is the length of "location:".
    exchange.location.assign(trimBlanks(line.substr(9)));
  }
  return length;
}

// With a sink the bytes go to it and are not kept; a refused piece is not counted in bodySize, and
// the 0 returned aborts the transfer, which classify reports as kAborted.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange.lastActivity = Clock::now();
  if (exchange.request.bodySink) {
    if (!exchange.request.bodySink(std::string_view(data, length))) {
      exchange.sinkStopped = true;
      return 0;
    }
  } else {
    exchange.response.body.append(data, length);
  }
  exchange.response.bodySize += length;
  return length;
}

// Curl calls this during the transfer also while no bytes move; any change in either counter
// counts as activity. With idleLimit 30000 ms, 30001 ms without a byte sets stalled and the
// nonzero return aborts, which classify reports as kTimeout.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& exchange = *static_cast<Exchange*>(user);
  const Clock::time_point now = Clock::now();
  if (downloaded != exchange.lastDown || uploaded != exchange.lastUp) {
    exchange.lastDown = downloaded;
    exchange.lastUp = uploaded;
    exchange.lastActivity = now;
    return 0;
  }
  if (exchange.idleLimit.count() > 0 && now - exchange.lastActivity > exchange.idleLimit) {
    exchange.stalled = true;
    return 1;
  }
  return 0;
}

// Curl takes "Name;" for a header with an empty value, "Name:" for removing one of its own.
std::string wireLine(std::string_view line) {
  // Cuts the line at its first CR, LF or NUL; a line without a colon, or one starting with it,
  // becomes empty and is dropped by the callers. "X-A:  " becomes "X-A;", "X-A: b" stays as it is.
  line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string();
  if (trimBlanks(line.substr(colon + 1)).empty()) {
    return std::string(line.substr(0, colon)) + ";";
  }
  return std::string(line);
}

bool namesHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    // The name must be followed by ':' or ';', so "Accept-Language: x" does not count as Accept,
    // while "Accept;" does.
    if (startsWithNoCase(line, name) && line.size() > name.size() &&
        (line[name.size()] == ':' || line[name.size()] == ';')) {
      return true;
    }
  }
  return false;
}

void append(HeaderList& list, const std::string& line) {
  // On failure curl_slist_append returns null and the list is unchanged, so the line is dropped;
  // otherwise the unique_ptr is pointed at the returned head without freeing the old one.
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) return;
  (void)list.release();
  list.reset(head);
}

HeaderList serverHeaders(const HttpRequest& request) {
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) lines.push_back(std::move(wire));
  }
  HeaderList list;
  for (const std::string& line : lines) append(list, line);
  // Curl's own defaults that the request did not ask for.
  if (!namesHeader(lines, "Accept")) append(list, "Accept:");
  if (!namesHeader(lines, "Expect")) append(list, "Expect:");
  if (request.body && !namesHeader(lines, "Content-Type")) append(list, "Content-Type:");
  return list;
}

// Sent only to the proxy, since exchange() sets CURLHEADER_SEPARATE.
HeaderList proxyHeaders(const HttpRequest& request) {
  HeaderList list;
  for (const std::string& line : request.proxyHeaderLines) {
    std::string wire = wireLine(line);
    if (!wire.empty()) append(list, wire);
  }
  return list;
}

HttpFailure classify(CURLcode code, const Exchange& exchange, CURL* easy,
                     const std::optional<std::string>& body) {
  // The flags come first: each of them made a callback abort the transfer, and curl's code then
  // names only the abort.
  if (exchange.tooManyRedirects) return HttpFailure::kTooManyRedirects;
  if (exchange.sinkStopped) return HttpFailure::kAborted;
  if (exchange.endedAtHeader) return HttpFailure::kNone;
  const bool responded = exchange.response.responded;
  if (code == CURLE_OK) return responded ? HttpFailure::kNone : HttpFailure::kNoResponse;
  curl_off_t pretransfer = 0;
  // A pretransfer time above zero means the connection, TLS included, was made, which separates
  // failures before connecting from those after.
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  const bool connected = pretransfer > 0;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      // Curl reports an answer that is not HTTP at all in the same terms as an address it cannot
      // use.
      if (connected) return HttpFailure::kNoResponse;
      return HttpFailure::kAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::kResolve;
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::kConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return HttpFailure::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      return HttpFailure::kTls;
    default:
      break;
  }
  // An unmapped code with no connection and no header, a connect time-out among them, is kConnect.
  if (!connected && !responded) return HttpFailure::kConnect;
  if (!responded) {
    // A request body that did not go out whole failed in the sending, whatever ended it: a
    // server that reads nothing lets the send stall until the time-out.
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // With a 1000-byte body of which 400 went out when the time-out hit, this is kSend; had all
    // 1000 gone out, kNoResponse.
    if (code == CURLE_SEND_ERROR || (body && static_cast<std::uint64_t>(uploaded) < body->size())) {
      return HttpFailure::kSend;
    }
    return HttpFailure::kNoResponse;
  }
  // Once the header came, a stall or curl's own time-out is kTimeout; any other cut is kReceive.
  if (exchange.stalled || code == CURLE_OPERATION_TIMEDOUT) return HttpFailure::kTimeout;
  return HttpFailure::kReceive;
}

// Returns whether the exchange must end at the final header: a HEAD with a body, which goes out
// like a POST under the verb HEAD.
bool setMethod(CURL* easy, const std::string& verb, const std::optional<std::string>& body) {
  // The handle keeps its options from the previous hop, so GET with no custom verb is restored
  // first.
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  if (verb == "HEAD" && !body) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  // Curl does not copy POSTFIELDS, so body must outlive curl_easy_perform; exchange()'s local copy
  // does.
  if (body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
  }
  // "PUT" with a body goes out as a POST under PUT; "DELETE" without one as a GET under DELETE;
  // "HEAD" with a body as a POST under HEAD, and true is returned.
  if (verb != (body ? "POST" : "GET")) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  return verb == "HEAD";
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(TransportConfig config) : config_(std::move(config)) {
    for (const HostRoute& route : config_.routes) {
      // CURLOPT_CONNECT_TO entries "host:port:127.0.0.1:loopbackPort".
      append(connectTo_, route.host + ":" + std::to_string(route.port) +
                             ":127.0.0.1:" + std::to_string(route.loopbackPort));
    }
  }

  HttpResponse exchange(const HttpRequest& request) override;
  void clearCookies() override;

 private:
  const TransportConfig config_;
  HeaderList connectTo_;
  CookieShare cookies_;
};

// Each exchange has its own easy handle, so only the kClient share carries anything from one
// exchange to the next.
HttpResponse CurlTransport::exchange(const HttpRequest& request) {
  HttpResponse response;
  response.finalUrl = request.url;
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    response.failure = HttpFailure::kConnect;
    return response;
  }
  CURL* handle = easy.get();

  Exchange exchange(request, response);
  exchange.redirectsLeft = request.maxRedirects;
  // Absent time-outs take the config's stallLimit; zero leaves the connect time-out unset and
  // turns the stall check off.
  exchange.idleLimit = request.idleTimeout.value_or(config_.stallLimit);
  const std::chrono::milliseconds connectLimit =
      request.connectTimeout.value_or(config_.stallLimit);

  // Keeps curl from using signals, which threads running exchanges at once cannot share.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Any other scheme fails in curl and is reported as kAddress.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(
      handle, CURLOPT_HTTP_VERSION,
      request.version == HttpVersion::k10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  // The loop below follows redirects itself, so the policies and the credential rule apply to each
  // hop.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.bodySink) curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 102400L);

  // An empty proxy and an empty exclusion list keep curl from reading either from the
  // environment.
  curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  // Keeps the proxy's CONNECT answer out of onHeader, so block holds only the server's header.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  if (!request.proxy.empty() && request.proxyCredentials) {
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, request.proxyCredentials->user.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, request.proxyCredentials->password.c_str());
  }

  // Curl keeps pointers to these lists, so they stay alive until this method returns.
  HeaderList headers = serverHeaders(request);
  HeaderList forProxy = proxyHeaders(request);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_PROXYHEADER, forProxy.get());
  // Curl writes the agent into the request as it is, so it too ends at a line break.
  const std::string agent =
      request.userAgent.substr(0, request.userAgent.find_first_of(std::string_view("\r\n\0", 3)));
  if (!agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());

  if (connectLimit.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
  }
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);

  // kClient attaches the shared store; for kPerRequest the cookie engine lives in this easy handle
  // alone and goes with it.
  if (request.cookies == CookiePolicy::kClient) {
    curl_easy_setopt(handle, CURLOPT_SHARE, cookies_.share());
  }
  // An empty file name turns on curl's cookie engine without reading any file.
  if (request.cookies != CookiePolicy::kNone) curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");

  if (connectTo_) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo_.get());
  if (!config_.extraAuthority.empty()) {
    // CURL_BLOB_COPY makes curl take its own copy of the PEM text.
    curl_blob authority{const_cast<char*>(config_.extraAuthority.data()),
                        config_.extraAuthority.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &authority);
  }

  // Taken once: credentials go only to hops whose origin equals the first address's, and nowhere
  // when it is empty.
  const std::string origin = originOfUrl(request.url);
  std::string verb = request.verb;
  std::optional<std::string> body = request.body;
  for (;;) {
    exchange.startHop();
    curl_easy_setopt(handle, CURLOPT_URL, exchange.url.c_str());
    exchange.endAtHeader = setMethod(handle, verb, body);
    const bool credentialsHere =
        request.serverCredentials && !origin.empty() && originOfUrl(exchange.url) == origin;
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    // Set on every hop, so a redirect to another origin clears the credentials left by the
    // previous hop.
    curl_easy_setopt(handle, CURLOPT_USERNAME,
                     credentialsHere ? request.serverCredentials->user.c_str() : nullptr);
    curl_easy_setopt(handle, CURLOPT_PASSWORD,
                     credentialsHere ? request.serverCredentials->password.c_str() : nullptr);

    const CURLcode code = curl_easy_perform(handle);
    // Checked before classify, since a followed redirect leaves curl with the error from the
    // aborted transfer.
    if (exchange.redirectTo) {
      --exchange.redirectsLeft;
      // 303 turns POST or PUT into a bodiless GET and keeps HEAD; 301 and 302 change only POST, so
      // a PUT keeps its verb and body; 307 and 308 keep both.
      if (exchange.status == 303 && verb != "HEAD") {
        verb = "GET";
        body.reset();
      } else if ((exchange.status == 301 || exchange.status == 302) && verb == "POST") {
        verb = "GET";
        body.reset();
      }
      exchange.url = std::move(*exchange.redirectTo);
      continue;
    }
    response.failure = classify(code, exchange, handle, body);
    break;
  }
  // The last hop's address, also when the exchange failed.
  response.finalUrl = exchange.url;
  return response;
}

void CurlTransport::clearCookies() {
  // Curl reaches shared cookies only through an easy handle, so a temporary one is attached to the
  // share; "ALL" erases every cookie in it, and nothing happens when no handle can be made.
  EasyHandle easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, cookies_.share());
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace

// nullptr when curl's global setup failed.
std::unique_ptr<HttpTransport> HttpTransport::create(TransportConfig config) {
  if (!curlReady()) return nullptr;
  return std::make_unique<CurlTransport>(std::move(config));
}

}  // namespace quelvo::platform
