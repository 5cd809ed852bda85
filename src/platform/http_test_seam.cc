/*
 * Keeps the test settings in one process-wide SeamState behind one mutex: each setter changes it
 * under the lock, and currentSeamState returns a copy taken under the same lock, so an exchange
 * never sees a half-made change.
 */
#include "platform/http_test_seam.h"

#include <mutex>
#include <utility>

#include "platform/http_seam_state.h"

namespace quelvo::platform {
namespace {

std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}

SeamState& seamState() {
  static SeamState state;
  return state;
}

}  // namespace

SeamState currentSeamState() {
  std::lock_guard lock(seamMutex());
  return seamState();
}

// Routes add up: each call appends one more entry, and only clearTestSeam removes them.
void routeHostToLoopback(std::string host, int port, int loopbackPort) {
  std::lock_guard lock(seamMutex());
  seamState().connectTo.push_back(std::move(host) + ":" + std::to_string(port) +
                                  ":127.0.0.1:" + std::to_string(loopbackPort));
}

void trustExtraAuthority(std::string pem) {
  std::lock_guard lock(seamMutex());
  seamState().extraAuthority = std::move(pem);
}

void setStallLimit(std::chrono::milliseconds limit) {
  std::lock_guard lock(seamMutex());
  seamState().stallLimit = limit;
}

void clearTestSeam() {
  std::lock_guard lock(seamMutex());
  seamState() = SeamState();
}

}  // namespace quelvo::platform
