#pragma once

// Writing a file so that neither a failure nor another download ever destroys what is on disk:
// the data goes into a new temporary file in the target's folder, and only a complete file is
// moved into place, under the name asked for when that is free or holds these very bytes, and
// under a numbered name ("title (2).mp4") when another file holds it.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quelvo {

class PartialFile;

// The temporary files that the downloads of one program are writing. The program makes one when
// it starts and gives everything up through it on its way out, since it does not wait for the
// downloads still running; downloads on worker threads share it, and it lives as long as the
// last of them.
class SaveSession {
 public:
  static std::shared_ptr<SaveSession> create();

  SaveSession(const SaveSession&) = delete;
  SaveSession& operator=(const SaveSession&) = delete;

  // Gives up every temporary file still being written, by any thread: each is removed now, its
  // writer's commit fails, and no file can be begun in this session from now on, so that none
  // outlives the program.
  void abandonAll();

 private:
  friend class PartialFile;
  SaveSession() = default;

  // Creates the temporary file and counts it among the session's own, in one step, so that a
  // file begun while the session is given up is either removed with the others or never made.
  [[nodiscard]] platform::FileResult<platform::NewFile> createTemporary(
      const std::filesystem::path& temporary);
  // Moves one of the session's temporary files into place, under the lock, so that a file given
  // up is never moved; kOther when it is no longer the session's.
  enum class Move { kWithoutReplacing, kReplacing };
  [[nodiscard]] platform::FileError moveIntoPlace(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target, Move move);
  // Whether the temporary file is still one of the session's own.
  [[nodiscard]] bool holds(const std::filesystem::path& temporary);
  // Removes one of the session's temporary files; one given up was removed already, and its name
  // may be someone else's by now.
  void remove(const std::filesystem::path& temporary);

  std::mutex mutex_;
  bool abandoned_ = false;
  std::set<std::filesystem::path> live_;
};

class PartialFile {
 public:
  // How a create() went: the file, or why there is none.
  using Created = platform::FileResult<PartialFile>;

  // Creates ".<name>.<random>.part" in the folder, exclusively, so that two writers of the same
  // name never share a temporary file. The name is UTF-8. kInvalidName for a name that cannot be
  // one file's name (empty, a separator, "." or "..", too long); kFolderUnusable when the folder
  // is missing or cannot be written; kOther once the session was given up.
  static Created create(std::shared_ptr<SaveSession> session, const std::filesystem::path& folder,
                        const std::string& fileName);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~PartialFile();

  // Appends the bytes; false once any write failed.
  [[nodiscard]] bool write(std::string_view bytes);
  // Makes the data durable, closes the file and moves it into place: under the name asked for
  // when nothing has it, or when the file there holds exactly these bytes (it is replaced, as a
  // second save of one item replaces the first); otherwise under the first numbered name that is
  // free or holds these bytes. No other file is ever replaced, even when several writers finish
  // with one name at the same moment. Returns the path saved, or the empty path when a write or
  // any step failed; the temporary file is gone either way.
  [[nodiscard]] std::filesystem::path commit();
  // Closes and removes the temporary file; nothing else is touched.
  void discard();

  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

 private:
  PartialFile(std::shared_ptr<SaveSession> session, platform::NewFile file,
              std::filesystem::path temporaryPath, std::filesystem::path folder,
              std::string fileName);

  std::shared_ptr<SaveSession> session_;
  std::optional<platform::NewFile> file_;
  bool failed_ = false;
  std::filesystem::path temporaryPath_;
  std::filesystem::path folder_;
  std::string fileName_;
};

}  // namespace quelvo
