#pragma once

// A window without a toolkit for the tests of the window's logic.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/window_controls.h"

namespace quelvo::testing {

// A window without a toolkit: posted calls wait in a queue until the test, which is the window's
// thread, runs them. Every use of a control is recorded with its thread.
class QueueWindow : public WindowControls {
 public:
  Text box = Text("box text");
  bool music = true;
  bool autoOn = false;
  std::function<void()> onWrite;
  std::vector<std::thread::id> controlThreads;  // Window's thread only.
  std::vector<Sound> sounds;                    // Window's thread only.

  Text boxText() override {
    controlThreads.push_back(std::this_thread::get_id());
    return box;
  }
  // Like the real window's write, runs the handler of the text-changed event.
  void writeBox(const Text& text) override {
    box = text;
    if (onWrite) onWrite();
  }
  bool autoDownload() override { return autoOn; }
  bool musicOnly() override {
    controlThreads.push_back(std::this_thread::get_id());
    return music;
  }
  void playSound(Sound sound) override {
    controlThreads.push_back(std::this_thread::get_id());
    sounds.push_back(sound);
  }
  void postToWindowThread(std::function<void()> call) override {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(call));
      ++postCount_;
    }
    posted_.notify_all();
  }

  int postCount() {
    const std::lock_guard lock(mutex_);
    return postCount_;
  }
  // Waits, at most 5 seconds, until count calls have been posted in all.
  bool waitForPosts(int count) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::seconds(5), [&] { return postCount_ >= count; });
  }
  // Runs the calls waiting in the queue, as the window's event loop would.
  void runPosted() {
    std::deque<std::function<void()>> calls;
    {
      const std::lock_guard lock(mutex_);
      calls.swap(queue_);
    }
    for (const auto& call : calls) call();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  int postCount_ = 0;
};

}  // namespace quelvo::testing
