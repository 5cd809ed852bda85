#pragma once

// Saving the video or the music of the item that the edit box shows.

#include <filesystem>

#include "text/text.h"

namespace quelvo {

enum class Sound {
  kSaved,   // The chime after a file was saved.
  kFailed,  // The short error tone after a save for a non-empty address failed.
};

// What the download reads and starts. The window supplies the real controls; tests supply their
// own. Every member may be called from any thread: the window carries the call to its own thread.
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;
  // The edit box's whole text, as it is at the moment of the call.
  virtual Text boxText() = 0;
  // Whether the music-only check box is checked at the moment of the call.
  virtual bool musicOnly() = 0;
  // Where files are saved: the folder that holds the running program.
  virtual std::filesystem::path outputFolder() = 0;
  // Starts a sound and returns at once.
  virtual void playSound(Sound sound) = 0;
};

// Reads the block from the box, fetches the chosen address and saves it under the cleaned title.
void mediaDownloader(DownloadHost& host);

}  // namespace quelvo
