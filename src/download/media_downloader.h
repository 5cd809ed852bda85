#pragma once

// Saving the video or the music of the item that the edit box shows.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "download/partial_file.h"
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
  // Where files are saved, as chooseOutputFolder() decided when the program started.
  virtual std::filesystem::path outputFolder() = 0;
  // Starts a sound and returns at once.
  virtual void playSound(Sound sound) = 0;
};

// Reads the block from the box, fetches the chosen address and saves it under the cleaned title.
// The file appears only when the whole body came with a success status; an existing file of the
// same name keeps its content otherwise. The file of another item that has the same name is never
// replaced: the new one is saved beside it as "title (2).mp4" (see PartialFile::commit). The
// chime follows a save, the error tone a save that failed; an empty address fetches, writes and
// plays nothing. The media comes through client. The temporary file is the session's until it is
// saved, so that the program can give it up on its way out.
void MediaDownloader(DownloadHost& host, HttpClient& client,
                     const std::shared_ptr<SaveSession>& session);

// Fetches the address through client into a temporary file in the folder and saves it as fileName
// (UTF-8) there, or under a numbered name beside another item's file of that name. Returns the
// path of the saved file, or the empty path when nothing was saved: no folder, no answer, a
// status other than 2xx, a body that broke off or was empty, a file that could not be written, or
// a session given up.
[[nodiscard]] std::filesystem::path saveMedia(const Text& address, HttpClient& client,
                                              const std::shared_ptr<SaveSession>& session,
                                              const std::filesystem::path& folder,
                                              const std::string& fileName);

}  // namespace quelvo
