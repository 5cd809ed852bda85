#include "http/event_pump.h"

#include <mutex>
#include <thread>
#include <utility>

namespace quelvo {
namespace {

struct Pump {
  std::mutex mutex;
  std::function<void()> pump;
  std::thread::id owner;
};

Pump& installed() {
  static Pump pump;
  return pump;
}

}  // namespace

void setEventPump(std::function<void()> pump) {
  Pump& state = installed();
  std::lock_guard lock(state.mutex);
  state.pump = std::move(pump);
  state.owner = std::this_thread::get_id();
}

void pumpEvents() {
  Pump& state = installed();
  std::function<void()> pump;
  {
    std::lock_guard lock(state.mutex);
    if (!state.pump || state.owner != std::this_thread::get_id()) return;
    pump = state.pump;
  }
  // Run outside the lock: the events it handles may start fetches of their own.
  pump();
}

}  // namespace quelvo
