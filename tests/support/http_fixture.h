#pragma once

// A base fixture for tests that talk HTTP: each test has its own client, which trusts the test
// authority and gives up on a stall of one second. Routes and the event pump are set on the
// fixture before the requests that need them; the client is made on its first use after each
// change, so a change never reaches a request already running.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "http/http_client.h"
#include "platform/http_transport.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace quelvo::testing {

class HttpTest : public ::testing::Test {
 protected:
  HttpTest() {
    trustTestAuthority(config_.transport);
    config_.transport.stallLimit = std::chrono::seconds(1);
  }

  // The test's client, made from the configuration as it is now. Threads of a test may ask for
  // it at once.
  HttpClient& client() {
    std::lock_guard lock(mutex_);
    if (!client_) client_ = HttpClient::create(config_);
    return *client_;
  }

  // Sends a host's connections to a loopback server from now on.
  void route(platform::HostRoute hostRoute) {
    config_.transport.routes.push_back(std::move(hostRoute));
    client_.reset();
  }
  void clearRoutes() {
    config_.transport.routes.clear();
    client_.reset();
  }
  void setStallLimit(std::chrono::milliseconds limit) {
    config_.transport.stallLimit = limit;
    client_.reset();
  }
  void setEventPump(std::function<void()> pump) {
    config_.eventPump = std::move(pump);
    client_.reset();
  }

 private:
  HttpClientConfig config_;
  std::mutex mutex_;
  std::unique_ptr<HttpClient> client_;
};

}  // namespace quelvo::testing
