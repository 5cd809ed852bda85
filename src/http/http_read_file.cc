/*
 * Fetches media through the shared pipeline with one fixed profile. The streaming form passes the
 * caller's sink straight in, and the whole-body form collects every piece into one buffer.
 */
#include "http/http_read_file.h"

#include "http/fetch_pipeline.h"

namespace quelvo {
namespace {

constexpr DefaultLine kReadFileDefaults[] = {{"Accept:", "Accept: */*"}};

// Fixed agent, no request body, the fragment cut off, and cookies kept in the client's store.
constexpr FetchProfile kReadFileProfile{
    .defaultLines = kReadFileDefaults,
    .recipe = HeaderRecipe::kDefaultsThenNormalise,
    .cookies = CookieRule::kAppendLine,
    .lines = HeaderLineRule::kAsComposed,
    .agentSource = AgentSource::kFixed,
    .agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    .body = BodyRule::kNone,
    .address = AddressRule::kCutFragment,
    .store = StoreRule::kClient,
    .following = platform::RedirectPolicy::kFollow,
    .version = platform::HttpVersion::k10,
    // A WinInet fetch where the system has it: media bodies are large, and WinInet reads them
    // straight into our buffer.
    .stack = platform::HttpStack::kWinInet,
};

}  // namespace

FetchResult httpReadFile(HttpClient& client, const Text& url, const BodySink& sink) {
  FetchInput input;
  input.url = url;
  input.bodySink = sink;
  return runFetch(client, kReadFileProfile, input);
}

Bytes httpReadFile(HttpClient& client, const Text& url) {
  Bytes body;
  (void)httpReadFile(client, url, [&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  return body;
}

}  // namespace quelvo
