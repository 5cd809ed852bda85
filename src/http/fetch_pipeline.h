#pragma once

// The one way a page fetch or the media fetch runs. Each fetch is a FetchProfile (data: its
// default header lines, where its agent comes from, its cookie, redirect and body rules, what it
// reads out of the response) and a thin adapter that turns its options into a FetchInput. The
// pipeline composes the header text, parses the address once, percent-encodes what a request
// line cannot carry, hands the request to the client's transport and reads the response as the
// profile says.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

// One default header line: appended when the probe is found nowhere in the header text
// (letters compared without regard to case).
struct DefaultLine {
  enum class When { kAlways, kPostOnly };
  std::string_view probe;
  std::string_view line;  // the request address follows it when withAddress
  When when = When::kAlways;
  bool withAddress = false;
};

// How the header text is put together from the caller's lines and the defaults.
enum class HeaderRecipe {
  // Normalised first; an empty text starts as "Accept: */*"; each default line after CR LF.
  kNormaliseThenDefaults,
  // Each default line after CR LF, then normalised (which drops the leading empty line).
  kDefaultsThenNormalise,
  // The caller's text and CR LF, each default line followed by CR LF, normalised, and every
  // "Connection: keep-alive" line taken out.
  kTerminatedLines,
};

// How the caller's cookies go out.
enum class CookieRule {
  // A line "Cookie: ..." (or the caller's own "Cookie:" text) after CR LF when not empty.
  kAppendLine,
  // A "Cookie" header whenever cookies are present, even empty, with any "Cookie:" taken out of
  // the text; merged when present.
  kSetHeader,
  // A line after CR LF, with a CR LF after it, unless the header text already has a cookie line;
  // only non-empty cookies count, for sending and for merging alike.
  kAppendTerminatedLine,
};

// How header lines become the transport's lines.
enum class HeaderLineRule {
  kAsComposed,  // every non-empty line, in order
  // Set one by one by name and value: a later name replaces an earlier one in place; a header
  // text without CR LF is one line; "Connection: keep-alive" is not set.
  kSetByName,
};

enum class AgentSource {
  kNone,               // no agent besides the header lines
  kHeaderTextOrFixed,  // the User-Agent line's value, else the profile's agent
  kFixed,              // the profile's agent
};

enum class BodyRule {
  kNotForGet,       // every method but GET carries the body (possibly empty); GET carries none
  kGivenOrNotGet,   // every method but GET carries it; GET too when it is not empty
  kGivenOrPostPut,  // POST and PUT carry it; every other method when it is not empty
  kNone,
};

enum class AddressRule {
  kAsGiven,        // the address as given
  kInetSplitting,  // host, port and path as InetFetch's own splitting finds them
  kPathOrRoot,     // the path and query, or "/" alone when the address has no path
  kCutFragment,    // the address up to its first "#"
};

enum class ResponseHeaderForm {
  kWholeBlock,          // status line, header lines and the empty line, as received
  kLinesWithoutStatus,  // the header lines after the status line; empty when nothing came
};

enum class StoreRule {
  kClientWithoutCookies,   // the client's store when the caller gives no cookies, else none
  kPerRequestWithCookies,  // cookies set by redirects travel along when the caller gives some
  kClient,                 // always the client's store
  kNone,
};

struct FetchProfile {
  std::span<const DefaultLine> defaultLines;
  HeaderRecipe recipe = HeaderRecipe::kDefaultsThenNormalise;
  CookieRule cookies = CookieRule::kAppendLine;
  HeaderLineRule lines = HeaderLineRule::kAsComposed;
  AgentSource agentSource = AgentSource::kNone;
  std::string_view agent;
  BodyRule body = BodyRule::kNotForGet;
  AddressRule address = AddressRule::kAsGiven;
  StoreRule store = StoreRule::kNone;
  // How redirects are followed when the caller does not switch them off.
  platform::RedirectPolicy following = platform::RedirectPolicy::kFollow;
  platform::HttpVersion version = platform::HttpVersion::k11;
  platform::HttpStack stack = platform::HttpStack::kWinHttp;
  ResponseHeaderForm responseHeaders = ResponseHeaderForm::kWholeBlock;
  // A transfer that broke off gives no body, status or response headers.
  bool brokenTransferIsFailure = false;
  // Status text, "Location: " value and charset decoding of the page.
  bool readsPage = false;
  // Lets the window handle its events at the fixed points of a page read.
  bool pumpsEvents = false;
};

// What an adapter adds to the caller's options.
struct FetchInput {
  Text url;
  RequestOptions options;
  std::optional<platform::Credentials> serverCredentials;
  std::optional<platform::Credentials> proxyCredentials;
  // A "Proxy-Authorization" value for the proxy alone: the first header line of a request
  // through a plain proxy, a line of the CONNECT of a tunnel.
  std::optional<Text> proxyAuthorization;
  // Resolving and connecting, and the longest pause afterwards; absent: the client's limit.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> idleTimeout;
  // Overrides the options' redirect switch (a lent request object keeps its own).
  std::optional<bool> followRedirects;
  std::function<bool(std::string_view)> bodySink;
};

// The header text for a profile and an input, before it is split into lines.
[[nodiscard]] Text composeHeaderText(const FetchProfile& profile, const FetchInput& input);

// The address with every space, control byte and byte of 0x80 or above written as %XX.
[[nodiscard]] std::string percentEncodeUnsafe(std::string_view url);

// Runs one fetch. A failure that ends the fetch before a request (an address that cannot be
// used) gives a result with responded false and failure kAddress.
[[nodiscard]] FetchResult runFetch(HttpClient& client, const FetchProfile& profile,
                                   const FetchInput& input);

}  // namespace quelvo
