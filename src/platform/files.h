#pragma once

// What the downloads need from the operating system's file layer: the folders that files go to,
// how names are measured, and files that are created only when new, written, made durable and
// moved into place with or without replacing what is there.
//
// Paths are std::filesystem::path: bytes on Linux, UTF-16 on Windows. On Windows every operation
// here takes paths of any length (they are passed on in the "\\?\" form), so a deep download
// folder and a name of 255 characters still work without the program declaring itself aware of
// long paths.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvo::platform {

// The folder that holds the running program file, or the empty path when it cannot be found.
[[nodiscard]] std::filesystem::path programFolder();

// The user's download folder. Linux: $XDG_DOWNLOAD_DIR, else the XDG_DOWNLOAD_DIR line of
// user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else ~/Downloads. Windows: the known folder
// Downloads. The folder is not created here. Empty when there is none.
[[nodiscard]] std::filesystem::path userDownloadFolder();

// Whether this process may create files in the folder: it exists, is a folder and is writable.
[[nodiscard]] bool canCreateFilesIn(const std::filesystem::path& folder);

// How the file systems of a platform take names.
enum class FileNameRules {
  // Any byte but "/" and zero; at most 255 bytes of UTF-8.
  kLinux,
  // None of <>:"/\|?* or the control characters, no dot or space at the end, not a device name
  // such as CON or LPT1 (with any extension); at most 255 UTF-16 units.
  kWindows,
};

// The rules of the platform this program was built for.
FileNameRules nativeFileNameRules();

// The longest file name, counted in the rules' units (see FileNameRules).
inline constexpr std::size_t kMaxFileNameLength = 255;

// Paths from and to UTF-8, the form names are made in.
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Why a file operation failed.
enum class FileError {
  kNone,
  kExists,          // The name is taken.
  kFolderUnusable,  // The folder is missing, not a folder, read-only or not ours.
  kInvalidName,     // The file system refuses the name, or it is too long.
  kOther,           // Anything else: a full disk, an I/O error, a file in use.
};

// A value, or why there is none.
template <typename T>
class [[nodiscard]] FileResult {
 public:
  FileResult(T value) : value_(std::move(value)) {}  // NOLINT: a result is made from its value.
  FileResult(FileError error) : error_(error) {}     // NOLINT: or from its error.

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  FileError error() const { return error_; }
  // Takes the value out; the result must hold one.
  T take() { return std::move(*value_); }

 private:
  std::optional<T> value_;
  FileError error_ = FileError::kNone;
};

// A file this process has just created and is the only one to write. Other processes can neither
// read nor write it while it is open, but this process may remove it meanwhile (see
// removeFile); what is written after that is lost with the file.
class NewFile {
 public:
  // Creates the file, never opening one that exists already (kExists then).
  static FileResult<NewFile> create(const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Closes the file if it is still open; the file stays on disk.
  ~NewFile();

  // Appends all the bytes; false when any could not be written.
  [[nodiscard]] bool write(std::string_view bytes);
  // Makes what was written durable and closes the file; false when either failed.
  [[nodiscard]] bool finish();
  // Closes the file without making it durable, as before removing it.
  void close();

 private:
  struct Handle;
  explicit NewFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// A file opened for reading only; others may read, write or remove it meanwhile.
class ReadOnlyFile {
 public:
  // Empty when the path is not a regular file that can be opened.
  [[nodiscard]] static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The size of the file now.
  [[nodiscard]] std::optional<std::uint64_t> size();
  // Reads up to buffer.size() bytes; 0 at the end of the file, empty on an error.
  [[nodiscard]] std::optional<std::size_t> read(std::span<char> buffer);

 private:
  struct Handle;
  explicit ReadOnlyFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// Moves a closed file to a new name in the same folder, replacing a file of that name, in one step
// that never leaves the target half written; the move is durable when it returns.
[[nodiscard]] FileError replaceFile(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

// Moves a closed file to a new name in the same folder only when nothing has that name: when two
// processes or threads race for one name, exactly one wins and the other gets kExists; what was
// there is never touched.
[[nodiscard]] FileError moveFileWithoutReplacing(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

// Removes a file; this also works while this process still has it open for writing.
[[nodiscard]] bool removeFile(const std::filesystem::path& path);

}  // namespace quelvo::platform
