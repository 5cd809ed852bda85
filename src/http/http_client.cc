/*
 * Wraps one HTTP transport and an optional event pump in a client that cannot be copied. exchange
 * forwards to the transport, or answers with a connect failure when there is none; pumpEvents runs
 * only on the thread that built the client.
 */
#include "http/http_client.h"

#include <utility>

namespace quelvo {

std::unique_ptr<HttpClient> HttpClient::create(HttpClientConfig config) {
  std::unique_ptr<platform::HttpTransport> transport =
      platform::HttpTransport::create(config.transport);
  // config.transport is read above, before config is moved here.
  return create(std::move(config), std::move(transport));
}

std::unique_ptr<HttpClient> HttpClient::create(HttpClientConfig config,
                                               std::unique_ptr<platform::HttpTransport> transport) {
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(config), std::move(transport)));
}

HttpClient::HttpClient(HttpClientConfig config, std::unique_ptr<platform::HttpTransport> transport)
    : transport_(std::move(transport)),
      eventPump_(std::move(config.eventPump)),
      owner_(std::this_thread::get_id()) {}

platform::HttpResponse HttpClient::exchange(const platform::HttpRequest& request) const {
  if (!transport_) {
    platform::HttpResponse response;
    response.finalUrl = request.url;
    response.failure = platform::HttpFailure::kConnect;
    return response;
  }
  return transport_->exchange(request);
}

void HttpClient::pumpEvents() const {
  if (eventPump_ && std::this_thread::get_id() == owner_) eventPump_();
}

void HttpClient::clearCookies() const {
  if (transport_) transport_->clearCookies();
}

}  // namespace quelvo
