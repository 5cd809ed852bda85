#pragma once

// A base fixture for tests that talk HTTP through the transport: trusts the test authority,
// shortens the stall limit of the fetches without time-outs to one second, and leaves the test
// seam and the process cookie store clean afterwards.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/http_test_seam.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace quelvo::testing {

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clearTestSeam();
    platform::clearProcessCookies();
    trustTestAuthority();
    platform::setStallLimit(std::chrono::seconds(1));
  }
  void TearDown() override {
    platform::clearTestSeam();
    platform::clearProcessCookies();
  }
};

}  // namespace quelvo::testing
