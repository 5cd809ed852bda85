#pragma once

// The window's handlers, whatever toolkit draws the window: the text-changed handler of the edit
// box runs the dispatcher, auto download starts one worker thread per resolution, and the
// download button downloads on the window's thread. The window calls these from its events and
// answers through WindowControls.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/link_dispatcher.h"
#include "app/window_controls.h"
#include "download/media_downloader.h"
#include "text/text.h"

namespace quelvo {

class WindowLink;

// What the window runs. The program uses the real ones; a test may put its own in their place.
struct WindowServices {
  Resolvers resolvers;
  // One download, reading the box and the music-only box through the host.
  std::function<void(DownloadHost&)> download;
  // Where files are saved.
  std::filesystem::path outputFolder;

  // The real resolvers and MediaDownloader, fetching through client and saving in session into
  // the folder that holds the program (or the user's download folder when that one cannot be
  // written). The client must outlive the window and its downloads.
  static WindowServices real(HttpClient& client, std::shared_ptr<SaveSession> session);
};

class WindowHandlers final : private DispatchHost {
 public:
  // Made on the window's thread, once the window's controls exist.
  WindowHandlers(WindowControls& window, WindowServices services);
  // Workers still running get nothing from the window from here on, and none is waited for.
  ~WindowHandlers() override;

  WindowHandlers(const WindowHandlers&) = delete;
  WindowHandlers& operator=(const WindowHandlers&) = delete;

  // The edit box's text changed, by the user or by a write from code.
  void boxChanged();
  // The download button: the download runs on the window's thread, which waits for it.
  void downloadClicked();

 private:
  Text boxText() override;
  void writeBox(const Text& text) override;
  bool autoDownload() override;
  void startDownload() override;

  WindowControls& window_;
  const WindowServices services_;
  // The workers' way to the controls; shared with every worker, closed when the window goes.
  const std::shared_ptr<WindowLink> link_;
};

}  // namespace quelvo
