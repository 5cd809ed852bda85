#pragma once

// What the window's logic needs of the window itself, whatever toolkit draws it. The Qt window
// implements it; a window of another toolkit implements the same, and the dispatch, the download
// workers and their hand-over work with it unchanged.

#include <functional>

#include "download/media_downloader.h"
#include "text/text.h"

namespace quelvo {

class WindowControls {
 public:
  virtual ~WindowControls() = default;

  // The members below are called on the window's thread only.

  // The edit box's whole text.
  virtual Text boxText() = 0;
  // Puts the text into the edit box; the window's write runs the dispatcher on the text just
  // written before it returns.
  virtual void writeBox(const Text& text) = 0;
  // Whether the auto-download check box is checked.
  virtual bool autoDownload() = 0;
  // Whether the music-only check box is checked.
  virtual bool musicOnly() = 0;
  // Starts a sound and returns at once.
  virtual void playSound(Sound sound) = 0;

  // Called from any thread while the window exists: queues the call to run later on the
  // window's thread, and returns at once. A call still queued when the window goes away may be
  // dropped without running.
  virtual void postToWindowThread(std::function<void()> call) = 0;
};

}  // namespace quelvo
