#pragma once

// How a download reaches the window's controls from any thread. A worker's question is carried to
// the window's thread and answered there, and the worker waits for the answer, as a control would
// answer a message sent from another thread. Once the window has closed, every question is
// answered at once with nothing, so a worker that outlives the window can neither hang nor touch
// a destroyed control.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "download/media_downloader.h"
#include "text/text.h"

class QObject;
class QThread;

namespace quelvo {

// The window's side of the link: each member is called on the window's thread only.
struct WindowControls {
  std::function<Text()> boxText;
  std::function<bool()> musicOnly;
  std::function<void(Sound)> playSound;
};

class WindowLink final : public DownloadHost, public std::enable_shared_from_this<WindowLink> {
 public:
  // context is an object of the window's thread that carries the questions there; it must live
  // until close() is called.
  static std::shared_ptr<WindowLink> create(QObject* context, WindowControls controls,
                                            std::filesystem::path outputFolder);

  Text boxText() override;
  bool musicOnly() override;
  std::filesystem::path outputFolder() override;
  void playSound(Sound sound) override;

  // Called on the window's thread as the window goes away: answers the questions still waiting
  // with nothing and refuses every later one.
  void close();
  bool closed();

 private:
  struct PendingCall {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
  };

  WindowLink(QObject* context, WindowControls controls, std::filesystem::path outputFolder);

  // Runs the question on the window's thread and gives its answer, or a value-initialised one
  // when the window has closed.
  template <typename Answer>
  Answer ask(std::function<Answer()> question);
  void finish(const std::shared_ptr<PendingCall>& call);

  QObject* const context_;
  QThread* const windowThread_;
  const WindowControls controls_;
  const std::filesystem::path outputFolder_;

  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::shared_ptr<PendingCall>> pending_;
};

}  // namespace quelvo
