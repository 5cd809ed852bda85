/*
 * Runs the widest page fetch through the shared pipeline with CR LF terminated default lines,
 * whole-block response headers, page decoding and event pumping. The options' single timeout and
 * its credential pairs go into the pipeline input. The Text overload keeps only the decoded page.
 */
#include "http/win_http_fetch.h"

#include "http/fetch_pipeline.h"

namespace quelvo {
namespace {

// This fetch's own default lines, each ending in CR LF.
constexpr DefaultLine kWinHttpDefaults[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n",
     DefaultLine::When::kPostOnly},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n"},
};

// Without cookies of the caller the stack keeps none; with them, cookies that redirects set
// travel along the redirects of this one call.
constexpr FetchProfile kWinHttpProfile{
    .defaultLines = kWinHttpDefaults,
    .recipe = HeaderRecipe::kTerminatedLines,
    .cookies = CookieRule::kAppendTerminatedLine,
    .lines = LineRule::kAsComposed,
    .agentSource = AgentSource::kNone,
    .agent = {},
    .body = BodyRule::kGivenOrPostPut,
    .address = AddressRule::kPathOrRoot,
    .store = StoreRule::kPerRequestWithCookies,
    .following = platform::RedirectPolicy::kFollowSameOrUp,
    .responseHeaders = ResponseHeaderForm::kWholeBlock,
    .readsPage = true,
    .pumpsEvents = true,
};

}  // namespace

std::chrono::milliseconds winHttpTimeout(int seconds) {
  // The value is widened to long long before the multiply so that large seconds cannot overflow
  // int: 20 gives 20000 ms, while 0 or -5 give kWinHttpTimeout.
  return seconds > 0 ? std::chrono::milliseconds(static_cast<long long>(seconds) * 1000)
                     : kWinHttpTimeout;
}

FetchResult WinHttpFetch(HttpClient& client, const Text& url, const WinHttpOptions& options) {
  FetchInput input;
  input.url = url;
  input.options = options;
  // One value limits both connecting and every pause.
  input.connectTimeout = options.timeout;
  input.idleTimeout = options.timeout;
  // Credentials are passed only when both user and password are non-empty; a user alone sends
  // none.
  if (!options.serverUser.empty() && !options.serverPassword.empty()) {
    input.serverCredentials =
        platform::Credentials{options.serverUser.str(), options.serverPassword.str()};
  }
  if (!options.proxyUser.empty() && !options.proxyPassword.empty()) {
    input.proxyCredentials =
        platform::Credentials{options.proxyUser.str(), options.proxyPassword.str()};
  }
  return runFetch(client, kWinHttpProfile, input);
}

Text WinHttpFetch(HttpClient& client, const Text& url, const Text& headers) {
  WinHttpOptions options;
  options.headers = headers;
  // These are default options, so a GET with a 30-second limit and no credentials; only the page
  // is kept.
  return WinHttpFetch(client, url, options).page;
}

}  // namespace quelvo
