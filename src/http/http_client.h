#pragma once

// The one network client of a program: it owns the transport that every fetch goes through, and
// the event pump that lets the window run while a long fetch waits. A program makes one client
// and hands it to whatever fetches; tests make their own, pointed at loopback servers. Nothing
// that a request reads is process-wide.

#include <functional>
#include <memory>
#include <thread>

#include "platform/http_transport.h"

namespace quelvo {

struct HttpClientConfig {
  platform::TransportConfig transport;
  // Processes the window's pending events and returns. Fetches that keep the window alive call
  // it at their fixed points, and only on the thread that made the client; empty: nothing runs.
  std::function<void()> eventPump;
};

class HttpClient {
 public:
  // A client over the platform's transport. Its fetches fail as "no connection" when the
  // platform's HTTP library could not be set up (available() is then false).
  [[nodiscard]] static std::unique_ptr<HttpClient> create(HttpClientConfig config);
  // The same over a transport of the caller's, for tests that stand in for the network.
  [[nodiscard]] static std::unique_ptr<HttpClient> create(
      HttpClientConfig config, std::unique_ptr<platform::HttpTransport> transport);

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Whether there is a transport to send requests through.
  [[nodiscard]] bool available() const { return transport_ != nullptr; }

  // One exchange; may be called from several threads at once.
  [[nodiscard]] platform::HttpResponse exchange(const platform::HttpRequest& request) const;

  // Runs the event pump when there is one and the caller is the thread that made the client.
  void pumpEvents() const;

  // Forgets the cookies of the client's own store.
  void clearCookies() const;

 private:
  HttpClient(HttpClientConfig config, std::unique_ptr<platform::HttpTransport> transport);

  std::unique_ptr<platform::HttpTransport> transport_;
  std::function<void()> eventPump_;
  std::thread::id owner_;
};

}  // namespace quelvo
