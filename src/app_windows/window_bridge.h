#pragma once

// How a download reaches the window's controls from any thread. A worker's question is posted to
// the window's thread and answered there while the worker waits, as a control answers a message
// sent from another thread. Once the window has closed, every question is answered at once with
// nothing, so a worker that outlives the window can neither hang nor touch a destroyed control.

#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "download/media_downloader.h"
#include "text/text.h"

namespace quelvo {

// The window's side of the bridge: each member is called on the window's thread only.
struct WindowControls {
  std::function<Text()> boxText;
  std::function<bool()> musicOnly;
  std::function<void(Sound)> playSound;
};

class WindowBridge final : public DownloadHost {
 public:
  // The message that carries a question to the window; its lParam names the question.
  static constexpr UINT kQuestionMessage = WM_APP + 1;

  // window belongs to the calling thread, which is the window's thread.
  static std::shared_ptr<WindowBridge> create(HWND window, WindowControls controls,
                                              std::filesystem::path outputFolder);

  Text boxText() override;
  bool musicOnly() override;
  std::filesystem::path outputFolder() override;
  void playSound(Sound sound) override;

  // The window's handling of kQuestionMessage: answers the question, if it still waits.
  void answer(LPARAM question);

  // Called on the window's thread as the window goes away: answers the questions still waiting
  // with nothing and refuses every later one.
  void close();
  bool closed();

 private:
  struct PendingCall {
    std::function<void()> question;
    bool done = false;
  };

  WindowBridge(HWND window, WindowControls controls, std::filesystem::path outputFolder);

  template <typename Answer>
  Answer ask(std::function<Answer()> question);

  const HWND window_;
  const DWORD windowThread_;
  const WindowControls controls_;
  const std::filesystem::path outputFolder_;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool closed_ = false;
  std::vector<std::shared_ptr<PendingCall>> pending_;
};

}  // namespace quelvo
