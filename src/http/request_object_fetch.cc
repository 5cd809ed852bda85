/*
 * Runs the resolvers' JSON fetch through the shared pipeline. A request object, fresh or lent by
 * the caller, takes this call's settings first and then feeds the pipeline input, so a lent object
 * keeps them for its next call.
 */
#include "http/request_object_fetch.h"

#include "http/fetch_pipeline.h"
#include "text/base64.h"

namespace quelvo {
namespace {

// The shared default lines, with the agent.
constexpr DefaultLine kRequestObjectDefaults[] = {
    {"Accept:", "Accept: */*"},
    {"Referer:", "Referer: ", DefaultLine::When::kAlways, true},
    {"Accept-Language:", "Accept-Language: zh-cn"},
    {"User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded",
     DefaultLine::When::kPostOnly},
};

constexpr FetchProfile kRequestObjectProfile{
    .defaultLines = kRequestObjectDefaults,
    .recipe = HeaderRecipe::kDefaultsThenNormalise,
    .cookies = CookieRule::kSetHeader,
    .lines = LineRule::kSetByName,
    .agentSource = AgentSource::kNone,
    .agent = {},
    .body = BodyRule::kGivenOrPostPut,
    .address = AddressRule::kAsGiven,
    .store = StoreRule::kNone,
    .following = platform::RedirectPolicy::kFollowSameOrUp,
    .responseHeaders = ResponseHeaderForm::kLinesWithoutStatus,
    .brokenTransferIsFailure = true,
};

}  // namespace

CredentialTarget credentialTargetFromFlags(int flags) {
  if (flags == 1) return CredentialTarget::kProxy;
  if (flags == 0) return CredentialTarget::kServer;
  return CredentialTarget::kNone;
}

std::optional<std::chrono::milliseconds> requestObjectTimeout(int seconds) {
  if (seconds == -1) return std::nullopt;
  if (seconds >= 1) return std::chrono::seconds(seconds);
  // Any other value, such as 0 or -5, gives kRequestObjectTimeout; 5 gives 5000 ms.
  return kRequestObjectTimeout;
}

FetchResult RequestObjectFetch(HttpClient& client, const Text& url,
                               const RequestObjectOptions& options) {
  RequestObject fresh;
  // options is const, but the object it points to is not, so the settings below are written back
  // into a lent object.
  RequestObject& object = options.requestObject ? *options.requestObject : fresh;
  if (options.timeout) {
    object.connectTimeout = *options.timeout;
    object.idleTimeout = *options.timeout;
  }
  // A proxy is only ever set, never cleared: an empty proxy in this call keeps the one a lent
  // object already has.
  if (!options.proxy.empty()) object.proxy = options.proxy;
  // Likewise, following is only switched off here; a later call without noRedirect does not turn
  // it back on.
  if (options.noRedirect) object.followRedirects = false;

  FetchInput input;
  input.url = url;
  input.options = options;
  // The request uses the object's proxy, not the option's.
  input.options.proxy = object.proxy;
  input.connectTimeout = object.connectTimeout;
  input.idleTimeout = object.idleTimeout;
  input.followRedirects = object.followRedirects;
  // This tests the proxy of this call, so a proxy kept from an earlier call brings no credentials.
  // The password may be empty.
  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    switch (options.credentialTarget) {
      case CredentialTarget::kProxy:
        input.proxyAuthorization =
            Text("Basic ") + base64Encode((options.proxyUser + ":" + options.proxyPassword).view());
        break;
      case CredentialTarget::kServer:
        input.serverCredentials =
            platform::Credentials{options.proxyUser.str(), options.proxyPassword.str()};
        break;
      case CredentialTarget::kNone:
        break;
    }
  }
  return runFetch(client, kRequestObjectProfile, input);
}

Bytes RequestObjectFetch(HttpClient& client, const Text& url, const Text& headers) {
  RequestObjectOptions options;
  options.headers = headers;
  return RequestObjectFetch(client, url, options).body;
}

}  // namespace quelvo
