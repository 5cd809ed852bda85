#pragma once

// A gate that lets a number of threads start together, for the tests that race writers.
//
// std::latch would do, but libstdc++ 12 builds its waiting on a platform without futexes (as
// mingw-w64) from a shared pool of condition variables, and a waiter there can miss its wake-up
// and sleep for ever: about one race test run in forty hung under Wine. A mutex and a condition
// variable of the gate's own have no such gap.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quelvo::testing {

class StartGate {
 public:
  explicit StartGate(std::size_t threads) : waiting_(threads) {}
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // Blocks until all the threads the gate was made for have arrived.
  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    if (waiting_ > 0 && --waiting_ == 0) {
      opened_.notify_all();
      return;
    }
    opened_.wait(lock, [&] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::size_t waiting_;
};

}  // namespace quelvo::testing
