#include "app_windows/window_bridge.h"

#include <algorithm>
#include <optional>

namespace quelvo {

std::shared_ptr<WindowBridge> WindowBridge::create(HWND window, WindowControls controls,
                                                   std::filesystem::path outputFolder) {
  return std::shared_ptr<WindowBridge>(
      new WindowBridge(window, std::move(controls), std::move(outputFolder)));
}

WindowBridge::WindowBridge(HWND window, WindowControls controls,
                           std::filesystem::path outputFolder)
    : window_(window),
      windowThread_(GetCurrentThreadId()),
      controls_(std::move(controls)),
      outputFolder_(std::move(outputFolder)) {}

template <typename Answer>
Answer WindowBridge::ask(std::function<Answer()> question) {
  if (GetCurrentThreadId() == windowThread_) {
    // The download button runs the download on the window's own thread.
    if (closed()) return Answer{};
    return question();
  }
  std::optional<Answer> result;
  auto call = std::make_shared<PendingCall>();
  call->question = [&] { result = question(); };
  std::unique_lock lock(mutex_);
  if (closed_) return Answer{};
  pending_.push_back(call);
  // The window looks the question up by its address among the pending ones, so a message that
  // arrives after the question was given up touches nothing.
  if (!PostMessageW(window_, kQuestionMessage, 0, reinterpret_cast<LPARAM>(call.get()))) {
    std::erase(pending_, call);
    return Answer{};
  }
  answered_.wait(lock, [&] { return call->done; });
  return result.value_or(Answer{});
}

void WindowBridge::answer(LPARAM question) {
  std::shared_ptr<PendingCall> call;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& pending) {
      return reinterpret_cast<LPARAM>(pending.get()) == question;
    });
    if (found == pending_.end()) return;
    call = *found;
    pending_.erase(found);
  }
  // The worker waits, so the variables the question writes are still alive.
  call->question();
  {
    std::lock_guard lock(mutex_);
    call->done = true;
  }
  answered_.notify_all();
}

void WindowBridge::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& call : pending_) call->done = true;
    pending_.clear();
  }
  answered_.notify_all();
}

bool WindowBridge::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

Text WindowBridge::boxText() { return ask<Text>(controls_.boxText); }

bool WindowBridge::musicOnly() { return ask<bool>(controls_.musicOnly); }

std::filesystem::path WindowBridge::outputFolder() { return outputFolder_; }

void WindowBridge::playSound(Sound sound) {
  ask<bool>([&] {
    controls_.playSound(sound);
    return true;
  });
}

}  // namespace quelvo
