#pragma once

// How a download worker reaches the window's controls from its own thread. A worker's question
// is carried to the window's thread and answered there, and the worker waits for the answer, as
// a control answers a message sent from another thread. Once the window has closed, every
// question is answered at once with nothing, so a worker that outlives the window can neither
// hang nor touch a destroyed control. No toolkit here: the window carries the questions through
// WindowControls::postToWindowThread.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "app/window_controls.h"
#include "download/media_downloader.h"
#include "text/text.h"

namespace quelvo {

class WindowLink final : public DownloadHost, public std::enable_shared_from_this<WindowLink> {
 public:
  // Made on the window's thread: questions asked on that thread are answered by a plain call.
  static std::shared_ptr<WindowLink> create(WindowControls& window,
                                            std::filesystem::path outputFolder);

  Text boxText() override;
  bool musicOnly() override;
  std::filesystem::path outputFolder() override;
  void playSound(Sound sound) override;

  // Called on the window's thread before the window goes away: answers the questions still
  // waiting with nothing and refuses every later one.
  void close();

 private:
  WindowLink(WindowControls& window, std::filesystem::path outputFolder);

  // Runs the question on the window's thread and gives its answer, or a value-initialised one
  // once the window has closed.
  template <typename Answer, typename Question>
  Answer ask(Question question);

  const std::thread::id windowThread_;
  const std::filesystem::path outputFolder_;

  std::mutex mutex_;
  std::condition_variable answered_;
  // Empty once the window has closed. Only the window's thread empties it, so a call running on
  // that thread may use the window without holding the lock.
  WindowControls* window_;
};

}  // namespace quelvo
