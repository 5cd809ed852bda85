#pragma once

// The tool's one window on Windows: the edit box that is both input and output, the three
// buttons and the four check boxes, made of the system's standard controls.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/window_controls.h"
#include "app/window_handlers.h"
#include "app_windows/control_ids.h"
#include "download/media_downloader.h"
#include "text/text.h"

namespace quelvo {

class ClipboardViewer;
class WindowHandlers;

// Starts a sound and returns at once; called on the window's thread.
using SoundOutput = std::function<void(Sound)>;

// Whether closing the window ends the thread's message loop.
enum class CloseAction { kQuitMessageLoop, kKeepMessageLoop };

class MainWindow final : public WindowControls {
 public:
  // Creates the window, hidden, with its controls; null when the system refuses. Call on the
  // thread that will run the window's messages.
  static std::unique_ptr<MainWindow> create(WindowServices services, SoundOutput sounds,
                                            CloseAction onClose);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  HWND control(ControlId id) const;
  // Shows the window with the keyboard focus in the edit box.
  void show(int showCommand);

  // The edit box's text; on the window's thread only.
  Text boxText() override;
  // Puts the text into the edit box and runs the dispatcher on it once, before returning; also
  // when the text is the one the box already holds.
  void writeBox(const Text& text) override;
  bool autoDownload() override;
  bool musicOnly() override;
  void playSound(Sound sound) override;
  void postToWindowThread(std::function<void()> call) override;

  // How often each sound was started, for the window's own checks.
  int soundsStarted(Sound sound) const { return soundsStarted_[static_cast<int>(sound)]; }
  // The pixels per inch the window is laid out for.
  int dpi() const { return dpi_; }

 private:
  // The message that tells the window's thread that calls were posted to it.
  static constexpr UINT kPostedCallsMessage = WM_APP + 1;

  MainWindow(SoundOutput sounds, CloseAction onClose);

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void buildControls(WindowServices services);
  void layOut();
  void loadIcons();
  void command(int id, int notification);
  // Writes the clipboard's text into the box; a clipboard that could not be read leaves it.
  void writeClipboardText();
  bool checked(ControlId id) const;
  void keepOnTop(bool on);
  void runPostedCalls();
  void closing();
  template <typename Handler>
  void runHandler(Handler handler);

  const SoundOutput sounds_;
  const CloseAction onClose_;
  HWND window_ = nullptr;
  std::array<HWND, kControlLayouts.size()> controls_{};
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND lastFocus_ = nullptr;
  std::unique_ptr<ClipboardViewer> viewer_;
  std::unique_ptr<WindowHandlers> handlers_;
  // Above zero while code writes the box: the box's own change notification is held back then.
  int writing_ = 0;
  // How many handlers are running, nested in one another, and whether the window has gone.
  int running_ = 0;
  bool closed_ = false;
  std::array<int, 2> soundsStarted_{};

  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace quelvo
