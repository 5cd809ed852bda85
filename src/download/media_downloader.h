#pragma once

// Saving the video or the music of the item that the edit box shows.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "http/http_client.h"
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
// The file appears only when the whole body came with a success status; an existing file of the
// same name keeps its content otherwise. The chime follows a save, the error tone a save that
// failed; an empty address fetches, writes and plays nothing.
void MediaDownloader(DownloadHost& host, HttpClient& client);

// Fetches the address into folder/fileName through a temporary file beside it. When the folder
// cannot be written (missing, read-only, not ours), the user's download folder is used instead,
// created if need be. Returns the path of the saved file, or the empty path when nothing was
// saved: no answer, a status other than 2xx, a body that broke off or was empty, or a file that
// could not be written.
std::filesystem::path saveMedia(const Text& address, const std::filesystem::path& folder,
                                const std::string& fileName, HttpClient& client);

}  // namespace quelvo
