#pragma once

// Writing a file so that a failure never destroys what is on disk: the data goes into a new
// temporary file in the target's folder, and only a complete file is renamed over the target.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class PartialFile {
 public:
  // Creates ".<name>.<random>.part" in the folder, exclusively, so that two writers of the same
  // name never share a temporary file. Empty, with errno-style error set, when it cannot be made.
  static std::optional<PartialFile> create(const std::filesystem::path& folder,
                                           const std::string& fileName, int* error = nullptr);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~PartialFile();

  // Appends the bytes; false once any write failed.
  bool write(std::string_view bytes);
  // Makes the data durable, closes the file and renames it over the target. False when a write or
  // any of these steps failed; the temporary file is gone either way.
  bool commit();
  // Closes and removes the temporary file; the target is untouched.
  void discard();

  // Gives up every temporary file still being written, by any thread: each is removed now, and
  // its writer's commit fails. The program calls it on its way out, since it does not wait for
  // the downloads still running, so that none of their temporary files outlives it.
  static void abandonAll();

  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }
  const std::filesystem::path& targetPath() const { return targetPath_; }

 private:
  PartialFile(int descriptor, std::filesystem::path temporaryPath,
              std::filesystem::path targetPath);
  void closeDescriptor();

  int descriptor_ = -1;
  bool failed_ = false;
  std::filesystem::path temporaryPath_;
  std::filesystem::path targetPath_;
};

}  // namespace quelvo
