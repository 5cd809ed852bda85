/*
 * Runs one HTTP fetch as a FetchProfile dictates. runFetch composes the header text through
 * composeHeaderText, appendDefaults and the cookie rule, and turns the address into the
 * transport's form through requestAddress and percentEncodeUnsafe. It then picks body, cookie
 * store, redirect and agent settings and builds the header lines either as composed or through
 * RequestHeaders. One platform::HttpRequest goes to the client's exchange, and status, body and
 * headers are copied into a FetchResult. For page reads, readPage, collectCookies and decodePage
 * run in that order; the helpers work only on their arguments and the result, so fetches share no
 * state.
 */
#include "http/fetch_pipeline.h"

#include <utility>

#include "http/cookies.h"
#include "http/header_lines.h"
#include "http/headers.h"
#include "http/inet_fetch.h"
#include "platform/codepage.h"
#include "platform/url.h"
#include "script/regex_object.h"
#include "text/ascii.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/literals.h"
#include "text/replace.h"
#include "text/split.h"

namespace quelvo {
namespace {

// Separator between request header lines, and the split point when reading response header lines.
const Text kLineBreak("\r\n");

// Group 1 captures the charset name of the first meta tag that has one. The lazy match stops at
// the first "charset=", and one non-word character such as a quote may stand before the name.
constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Only this many leading characters of the page are searched for the charset declaration.
constexpr std::size_t kCharsetProbeLength = 1024;

// Each row is checked against the text as it has grown so far, so a row whose probe occurs in an
// earlier appended line is skipped. With lineBreakBefore false the line is attached directly, so
// the text must already end where a new line may start.
Text appendDefaults(Text text, std::span<const DefaultLine> rows, const Text& url,
                    HttpMethod method, bool lineBreakBefore) {
  for (const DefaultLine& row : rows) {
    if (row.when == DefaultLine::When::kPostOnly && method != HttpMethod::kPost) continue;
    if (findText(text, Text(row.probe), 1, CaseRule::kIgnoreCase) != kNotFound) continue;
    Text line(row.line);
    if (row.withAddress) line += url;
    text = lineBreakBefore ? text + kLineBreak + line : text + line;
  }
  return text;
}

// The cookies as the profile sends them: for kSetHeader with any "Cookie:" taken out.
std::optional<CookieText> cookiesToSend(const FetchProfile& profile,
                                        const std::optional<CookieText>& cookies) {
  // Only kSetHeader rewrites; every other rule, and absent cookies, pass through unchanged.
  if (!cookies || profile.cookies != CookieRule::kSetHeader) return cookies;
  if (!cookies->empty() &&
      findText(*cookies, Text("Cookie:"), 1, CaseRule::kIgnoreCase) != kNotFound) {
    // Every occurrence, in any letter case, is removed, because runFetch sets this value alone
    // under the name "Cookie".
    return replaceText(*cookies, Text("Cookie:"), Text(), 1, kAllOccurrences,
                       CaseRule::kIgnoreCase);
  }
  return cookies;
}

// The request headers in the order they were set. Setting a name that is already there replaces
// its value in place; a header without a name is refused.
class RequestHeaders {
 public:
  // Example: set("cookie", "a") then set("Cookie", "b") leaves one line "Cookie: b" where the
  // first one stood. The stored key keeps the first spelling, while the line takes the new one.
  void set(const Text& name, const Text& value) {
    if (name.empty()) return;
    // The value is cut at its first CR, LF or NUL so it cannot start another header line.
    const std::string line = name.str() + ": " + cutAtLineBreak(value).str();
    for (auto& [existing, text] : lines_) {
      if (existing.size() == name.size() &&
          ascii::equalBytes(existing.data(), name.data(), name.size(), CaseRule::kIgnoreCase)) {
        text = line;
        return;
      }
    }
    lines_.emplace_back(name.str(), line);
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& entry : lines_) out.push_back(entry.second);
    return out;
  }

 private:
  // Pairs of the name as first set and the full "Name: value" line, kept in insertion order.
  std::vector<std::pair<std::string, std::string>> lines_;
};

// Whether the address has no path: nothing, or a query or a fragment, directly after the host.
bool hasEmptyPath(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  return end == std::string_view::npos || url[end] != '/';
}

// The address handed to the transport, and its parts; absent when it cannot be used.
struct Address {
  std::string url;
  platform::UrlParts parts;
};

std::optional<Address> requestAddress(AddressRule rule, const Text& url) {
  std::string address;
  switch (rule) {
    case AddressRule::kAsGiven:
    case AddressRule::kPathOrRoot:
      address = url.str();
      break;
    case AddressRule::kInetSplitting: {
      // Every address is asked for at the host and port this fetch's splitting finds; a port of 0
      // stands for the scheme's default.
      const bool secure = ascii::lowerLetters(Text(url.view().substr(0, 8))) == Text("https://");
      const int port = urlPort(url);
      address = std::string(secure ? "https" : "http") + "://" + urlHost(url).str() + ":" +
                std::to_string(port == 0 ? (secure ? 443 : 80) : port) + urlPath(url).str();
      break;
    }
    case AddressRule::kCutFragment:
      // Without a '#', find gives npos and substr keeps the whole address.
      address = url.str().substr(0, url.view().find('#'));
      break;
  }
  // Encoding comes before splitting, so the parts hold the escaped form too.
  address = percentEncodeUnsafe(address);
  std::optional<platform::UrlParts> parts = platform::splitUrl(address);
  // An address the platform cannot split ends the fetch with kAddress in runFetch.
  if (!parts) return std::nullopt;
  if (rule == AddressRule::kPathOrRoot) {
    std::string requestPath = "/";
    if (!hasEmptyPath(address)) {
      requestPath = parts->path.empty() ? "/" : parts->path;
      if (!parts->query.empty()) requestPath += "?" + parts->query;
    }
    address = parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) + requestPath;
  }
  return Address{std::move(address), std::move(*parts)};
}

// Returns the variant's own bytes, or converts a Text into converted and returns that. The result
// may refer to converted, which must outlive it.
const Bytes& bodyBytes(const RequestBody& body, Bytes& converted) {
  if (const Bytes* bytes = std::get_if<Bytes>(&body)) return *bytes;
  converted = textToBytes(std::get<Text>(body));
  return converted;
}

// Example: under kGivenOrNotGet a GET with an empty body sends nothing, but an empty DELETE sends
// an empty string. Under kGivenOrPostPut an empty GET sends nothing, while an empty POST sends an
// empty body.
std::optional<std::string> bodyToSend(BodyRule rule, HttpMethod method, const RequestBody& body) {
  Bytes converted;
  const Bytes& bytes = bodyBytes(body, converted);
  switch (rule) {
    case BodyRule::kNone:
      return std::nullopt;
    case BodyRule::kNotForGet:
      if (method == HttpMethod::kGet) return std::nullopt;
      return bytes.str();
    case BodyRule::kGivenOrNotGet:
      if (method == HttpMethod::kGet && bytes.empty()) return std::nullopt;
      return bytes.str();
    case BodyRule::kGivenOrPostPut:
      if (bytes.empty() && method != HttpMethod::kPost && method != HttpMethod::kPut) {
        return std::nullopt;
      }
      return bytes.str();
  }
  return std::nullopt;
}

// Decides by the caller's raw cookies, not the ones cookiesToSend rewrote.
platform::CookiePolicy storePolicy(StoreRule rule, const std::optional<CookieText>& cookies) {
  switch (rule) {
    case StoreRule::kClientWithoutCookies:
      return cookies ? platform::CookiePolicy::kNone : platform::CookiePolicy::kClient;
    case StoreRule::kPerRequestWithCookies:
      // Cookies that are empty before their first line break count as none.
      return cookies && !cutAtLineBreak(*cookies).empty() ? platform::CookiePolicy::kPerRequest
                                                          : platform::CookiePolicy::kNone;
    case StoreRule::kClient:
      return platform::CookiePolicy::kClient;
    case StoreRule::kNone:
      break;
  }
  return platform::CookiePolicy::kNone;
}

// The failure text for an exchange that brought no response.
const Text& failureText(platform::HttpFailure failure) {
  switch (failure) {
    case platform::HttpFailure::kCertificate:
      return kFailCertificate;
    case platform::HttpFailure::kNoResponse:
    case platform::HttpFailure::kTimeout:
    case platform::HttpFailure::kReceive:
    case platform::HttpFailure::kTooManyRedirects:
    case platform::HttpFailure::kAborted:
      return kFail712;
    // Every failure not listed above, including kConnect and kAddress, ends here.
    default:
      return kFail711;
  }
}

// Status text, "Location: " value, event pumping and charset decoding of a page read.
void readPage(HttpClient& client, const FetchProfile& profile, FetchResult& result) {
  const std::string_view block = result.responseHeaders.view();
  // The status line is "HTTP/x.y " followed by the status text, so the text starts at byte 9:
  // "HTTP/1.1 200 OK\r\n" gives "200 OK". A block of nine bytes or fewer, or one with no CR LF
  // after byte 9, gives an empty text.
  const std::size_t statusEnd = block.size() > 9 ? block.find("\r\n", 9) : std::string_view::npos;
  result.statusText =
      statusEnd == std::string_view::npos ? Text() : Text(block.substr(9, statusEnd - 9));
  for (const Text& line : splitText(result.responseHeaders, kLineBreak)) {
    // The name matches in any case but must be followed by exactly one space. A later Location
    // line overwrites an earlier one.
    if (line.size() >= 10 &&
        ascii::equalBytes(line.data(), "Location: ", 10, CaseRule::kIgnoreCase)) {
      result.location = Text(line.view().substr(10));
    }
    // The pump runs once per header line, so a long header block still lets the window handle its
    // events.
    if (profile.pumpsEvents) client.pumpEvents();
  }
}

void decodePage(HttpClient& client, const FetchProfile& profile, FetchResult& result) {
  RegexObject charsetProbe;
  // The page starts as the raw bytes read as text and stays so when no charset is found.
  result.page = bytesToText(result.body);
  if (charsetProbe.execute(Text(kCharsetPattern),
                           Text(result.page.view().substr(0, kCharsetProbeLength)))) {
    const Text charset = charsetProbe.subMatchText(1, 1);
    // Names are compared byte for byte, so "GBK" in capitals still goes to the converter.
    if (!charset.empty() && charset != Text("gbk") && charset != Text("gb2312")) {
      // A charset that the converter does not know leaves the page text as it was.
      if (std::optional<std::u16string> decoded =
              platform::decodeCharset(charset.view(), result.body.view())) {
        result.page = utf16ToText(*decoded);
      }
    }
    // A found declaration pumps once here, besides the final pump after the probe.
    if (profile.pumpsEvents) client.pumpEvents();
  }
  if (profile.pumpsEvents) client.pumpEvents();
}

}  // namespace

std::string percentEncodeUnsafe(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, control bytes, DEL and every byte from 0x80 up are escaped.
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

Text composeHeaderText(const FetchProfile& profile, const FetchInput& input) {
  const RequestOptions& options = input.options;
  // Cookies are taken after the kSetHeader rewrite; for that rule the text built here never
  // carries them, and runFetch sets them by name instead.
  const std::optional<CookieText> cookies = cookiesToSend(profile, options.cookies);
  Text text = options.headers;
  switch (profile.recipe) {
    case HeaderRecipe::kNormaliseThenDefaults:
      if (options.normaliseHeaderNames) text = normaliseHeaderText(text);
      if (options.addDefaultHeaders) {
        // Starting from a line of its own keeps the text free of a leading empty line.
        if (text.empty() && !profile.defaultLines.empty()) {
          // The front row's line stands first; appendDefaults then skips that row when its probe
          // occurs in the line.
          text = Text(profile.defaultLines.front().line);
        }
        text = appendDefaults(text, profile.defaultLines, input.url, options.method, true);
      }
      break;
    case HeaderRecipe::kDefaultsThenNormalise:
      if (options.addDefaultHeaders) {
        text = appendDefaults(text, profile.defaultLines, input.url, options.method, true);
      }
      if (options.normaliseHeaderNames) text = normaliseHeaderText(text);
      break;
    case HeaderRecipe::kTerminatedLines:
      // The caller's text gets its CR LF first because this recipe attaches default lines without
      // a separator.
      if (!text.empty()) text += kLineBreak;
      if (options.addDefaultHeaders) {
        text = appendDefaults(text, profile.defaultLines, input.url, options.method, false);
      }
      if (options.normaliseHeaderNames) text = normaliseHeaderText(text);
      // Only a value of exactly "keep-alive" leads to taking out the literal line "Connection:
      // keep-alive" together with its CR LF.
      if (findText(text, Text("Connection")) != kNotFound &&
          findHeaderValue(text, Text("Connection")) == Text("keep-alive")) {
        text = replaceText(text, Text("Connection: keep-alive\r\n"));
      }
      break;
  }
  switch (profile.cookies) {
    case CookieRule::kAppendLine:
      if (cookies && !cookies->empty()) {
        // The value is cut at its first line break. When it holds no "Cookie:", compared with
        // case, the name is added: cookies "a=1" append CR LF and "Cookie: a=1".
        const Text value = cutAtLineBreak(*cookies);
        text += findText(value, Text("Cookie:")) == kNotFound ? Text("\r\nCookie: ") + value
                                                              : kLineBreak + value;
      }
      break;
    case CookieRule::kAppendTerminatedLine: {
      const Text value = cutAtLineBreak(cookies.value_or(Text()));
      // Skipped when the header text already has a cookie line in any case, or when the cut value
      // is empty. Otherwise the added line is followed by a CR LF.
      if (findText(text, Text("Cookie:"), 1, CaseRule::kIgnoreCase) == kNotFound &&
          !value.empty()) {
        text += findText(value, Text("Cookie:"), 1, CaseRule::kIgnoreCase) != kNotFound
                    ? kLineBreak + value + kLineBreak
                    : Text("\r\nCookie: ") + value + kLineBreak;
      }
      break;
    }
    case CookieRule::kSetHeader:
      break;
  }
  return text;
}

// The cookies the response set, merged with the sent ones when the profile and the caller say so.
void collectCookies(const FetchProfile& profile, const RequestOptions& options,
                    FetchResult& result) {
  // These are the Set-Cookie pairs of this response alone. A merge below replaces them with the
  // merged list and also rewrites result.cookies.
  result.receivedCookies = collectSetCookies(result.responseHeaders);
  // For kAppendTerminatedLine only non-empty sent cookies merge; for the other rules any present
  // cookies do, even empty ones.
  const bool merges = profile.cookies == CookieRule::kAppendTerminatedLine
                          ? result.cookies && !result.cookies->empty()
                          : result.cookies.has_value();
  if (options.mergeReceivedCookies && merges) {
    result.receivedCookies = mergeCookieText(*result.cookies, result.receivedCookies);
  }
}

// Sent cookies and header text are composed before any check, so a failed result still reports
// them, apart from the reset for a refused address below.
FetchResult runFetch(HttpClient& client, const FetchProfile& profile, const FetchInput& input) {
  const RequestOptions& options = input.options;
  FetchResult result;
  result.cookies = cookiesToSend(profile, options.cookies);
  result.sentHeaders = composeHeaderText(profile, input);

  // Only page reads check the client first; an unavailable client ends with kConnect and kFail700.
  if (profile.readsPage && !client.available()) {
    result.failure = platform::HttpFailure::kConnect;
    result.statusText = kFail700;
    return result;
  }
  const std::optional<Address> address = requestAddress(profile.address, input.url);
  if (!address) {
    result.failure = platform::HttpFailure::kAddress;
    if (profile.readsPage) {
      result.statusText = kFail701;
      return result;
    }
    if (profile.recipe == HeaderRecipe::kNormaliseThenDefaults) {
      // Nothing was composed beyond the normalised text when the address is refused.
      result.sentHeaders =
          options.normaliseHeaderNames ? normaliseHeaderText(options.headers) : options.headers;
      return result;
    }
    // A request that could not go out is a failed transfer like any other.
    collectCookies(profile, options, result);
    return result;
  }

  platform::HttpRequest request;
  request.verb = methodVerb(options.method).str();
  request.url = address->url;
  request.version = profile.version;
  request.stack = profile.stack;
  request.proxy = options.proxy.str();
  request.serverCredentials = input.serverCredentials;
  request.proxyCredentials = input.proxyCredentials;
  request.connectTimeout = input.connectTimeout;
  request.idleTimeout = input.idleTimeout;
  request.cookies = storePolicy(profile.store, options.cookies);
  // An explicit followRedirects wins; otherwise redirects are followed unless the caller's
  // noRedirect is set. Following uses the profile's policy, and not following uses kStay.
  request.redirects = input.followRedirects.value_or(!options.noRedirect)
                          ? profile.following
                          : platform::RedirectPolicy::kStay;
  request.bodySink = input.bodySink;
  request.body = bodyToSend(profile.body, options.method, options.body);
  switch (profile.agentSource) {
    case AgentSource::kNone:
      break;
    case AgentSource::kHeaderTextOrFixed:
      // The agent named by the caller's own lines, before any default or cookie line.
      request.userAgent =
          agentFromHeaders(
              options.normaliseHeaderNames ? normaliseHeaderText(options.headers) : options.headers,
              Text(profile.agent))
              .str();
      break;
    case AgentSource::kFixed:
      request.userAgent = std::string(profile.agent);
      break;
  }

  if (profile.lines == HeaderLineRule::kSetByName) {
    RequestHeaders headers;
    if (input.proxyAuthorization) {
      // Set before every other line. A plain proxy gets it with the request, ahead of the
      // request's own lines; a tunnel's CONNECT gets it alone, and the server never sees it.
      if (address->parts.scheme == "https") {
        request.proxyHeaderLines.push_back("Proxy-Authorization: " +
                                           input.proxyAuthorization->str());
      } else {
        headers.set(Text("Proxy-Authorization"), *input.proxyAuthorization);
      }
    }
    // Cookie is set before the caller's lines, so a "Cookie" line in the header text replaces its
    // value but keeps its position.
    if (result.cookies) headers.set(Text("Cookie"), *result.cookies);
    const Text& text = result.sentHeaders;
    // A text without CR LF is one header. If that text has no colon, its name is empty and set
    // refuses it.
    if (findText(text, kLineBreak) == kNotFound) {
      headers.set(headerName(text), headerValue(text));
    } else {
      for (const Text& line : splitText(text, kLineBreak)) {
        if (line.empty()) continue;
        const Text name = headerName(line);
        const Text value = headerValue(line);
        // Name and value are compared exactly, so "connection: Keep-Alive" still goes out.
        if (name == Text("Connection") && value == Text("keep-alive")) continue;
        headers.set(name, value);
      }
    }
    request.headerLines = headers.lines();
  } else {
    if (profile.readsPage) {
      // A line with a lone CR, LF or NUL in it would be read as more than one header by a
      // server: such a header text is refused.
      for (const Text& line : splitText(result.sentHeaders, kLineBreak)) {
        if (hasLineBreak(line)) {
          result.statusText = kFail710;
          result.failure = platform::HttpFailure::kSend;
          return result;
        }
      }
    }
    // Empty lines are dropped, so the trailing CR LF of kTerminatedLines adds no blank header.
    request.headerLines = headerLinesOf(result.sentHeaders);
  }

  platform::HttpResponse response = client.exchange(request);
  result.failure = response.failure;
  // A page read that got no response ends here with the mapped failure text and no headers or
  // cookies.
  if (profile.readsPage && !response.responded) {
    result.statusText = failureText(response.failure);
    return result;
  }
  // A response is kept when one came and, for profiles that treat broken transfers as failures,
  // when it also completed.
  const bool keep =
      response.responded && !(profile.brokenTransferIsFailure && !response.complete());
  if (keep) {
    result.responded = true;
    result.status = response.status;
    result.size = response.bodySize;
    result.body = Bytes(std::move(response.body));
    switch (profile.responseHeaders) {
      case ResponseHeaderForm::kWholeBlock:
        result.responseHeaders = Text(std::move(response.headerBlock));
        break;
      case ResponseHeaderForm::kLinesWithoutStatus: {
        // Everything through the first CR LF is the status line; a block without one gives empty
        // headers.
        const std::size_t statusEnd = response.headerBlock.find("\r\n");
        result.responseHeaders =
            Text(statusEnd == std::string::npos ? std::string()
                                                : response.headerBlock.substr(statusEnd + 2));
        break;
      }
    }
  } else if (profile.responseHeaders == ResponseHeaderForm::kWholeBlock) {
    // What came of a response that never completed its header, as the stack hands it over.
    result.responseHeaders = Text(std::move(response.headerBlock));
    // responded and status stay unset here; only the partial header block and the body are copied.
    result.body = Bytes(std::move(response.body));
  }

  // Status and Location are read first, cookies next and page decoding last. Each pump point runs
  // only when the profile allows it.
  if (profile.readsPage) {
    result.receivedCookies = collectSetCookies(result.responseHeaders);
    readPage(client, profile, result);
  }
  collectCookies(profile, options, result);
  if (profile.readsPage) decodePage(client, profile, result);
  return result;
}

}  // namespace quelvo
