#include "app/window_link.h"

#include <optional>
#include <utility>

namespace quelvo {

std::shared_ptr<WindowLink> WindowLink::create(WindowControls& window,
                                               std::filesystem::path outputFolder) {
  return std::shared_ptr<WindowLink>(new WindowLink(window, std::move(outputFolder)));
}

WindowLink::WindowLink(WindowControls& window, std::filesystem::path outputFolder)
    : windowThread_(std::this_thread::get_id()),
      outputFolder_(std::move(outputFolder)),
      window_(&window) {}

template <typename Answer, typename Question>
Answer WindowLink::ask(Question question) {
  std::unique_lock lock(mutex_);
  if (window_ == nullptr) {
    return Answer{};
  }
  if (std::this_thread::get_id() == windowThread_) {
    // Already where the controls live: a plain call.
    WindowControls& window = *window_;
    lock.unlock();
    return question(window);
  }
  // Guarded by mutex_: written on the window's thread, read here.
  auto answer = std::make_shared<std::optional<Answer>>();
  // Posted under the lock, so that the window cannot close between the check above and the post.
  // The posted call takes the lock first, which also orders everything written here before it.
  window_->postToWindowThread([self = shared_from_this(), answer, question] {
    std::unique_lock posted(self->mutex_);
    WindowControls* window = self->window_;
    posted.unlock();
    Answer value = window != nullptr ? question(*window) : Answer{};
    posted.lock();
    *answer = std::move(value);
    self->answered_.notify_all();
  });
  answered_.wait(lock, [&] { return answer->has_value() || window_ == nullptr; });
  return answer->has_value() ? std::move(**answer) : Answer{};
}

Text WindowLink::boxText() {
  return ask<Text>([](WindowControls& window) { return window.boxText(); });
}

bool WindowLink::musicOnly() {
  return ask<bool>([](WindowControls& window) { return window.musicOnly(); });
}

std::filesystem::path WindowLink::outputFolder() { return outputFolder_; }

void WindowLink::playSound(Sound sound) {
  ask<bool>([sound](WindowControls& window) {
    window.playSound(sound);
    return true;
  });
}

void WindowLink::close() {
  {
    const std::lock_guard lock(mutex_);
    window_ = nullptr;
  }
  answered_.notify_all();
}

}  // namespace quelvo
