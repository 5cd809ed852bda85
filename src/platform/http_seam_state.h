#pragma once

// The transport's view of the test seam (http_test_seam.h): a copy taken when an exchange starts.

#include <chrono>
#include <string>
#include <vector>

#include "platform/http_transport.h"

namespace quelvo::platform {

struct SeamState {
  // CURLOPT_CONNECT_TO entries "host:port:127.0.0.1:loopbackPort".
  std::vector<std::string> connectTo;
  // PEM of extra trusted authorities; empty: the system's only.
  std::string extraAuthority;
  std::chrono::milliseconds stallLimit = kDefaultStallLimit;
};

SeamState currentSeamState();

}  // namespace quelvo::platform
