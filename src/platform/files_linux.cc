/*
 * Implements the file layer of files.h on Linux with POSIX calls. Every descriptor is opened with
 * O_CLOEXEC, its open is retried on EINTR, and it is held by a unique_ptr whose deleter closes it.
 * NewFile creates only with O_EXCL, writes in a loop and, in finish, runs fsync before close.
 * ReadOnlyFile accepts only regular files. The two moves use rename, or renameat2 with
 * RENAME_NOREPLACE and a link fallback, and then fsync the parent folder. The download folder
 * comes from the environment, then user-dirs.dirs, then the home folder.
 */
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace quelvo::platform {
namespace {

// A file descriptor as a unique_ptr can hold it, so that it is closed on every path.
struct DescriptorCloser {
  // unique_ptr stores its deleter's pointer type. Descriptor 0 is valid, so -1 marks empty, and a
  // nullptr reset yields that empty value.
  struct pointer {
    int fd = -1;
    pointer() = default;
    pointer(std::nullptr_t) {}  // NOLINT: unique_ptr resets through nullptr.
    explicit pointer(int descriptor) : fd(descriptor) {}
    explicit operator bool() const { return fd >= 0; }
    friend bool operator==(pointer a, pointer b) { return a.fd == b.fd; }
  };
  // unique_ptr calls this only when it holds a descriptor, so -1 is never passed to close.
  void operator()(pointer descriptor) const { ::close(descriptor.fd); }
};
using Descriptor = std::unique_ptr<int, DescriptorCloser>;

// On failure it returns an empty Descriptor and leaves errno as open set it, so a caller can still
// map it with errorOf.
Descriptor openDescriptor(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return Descriptor(DescriptorCloser::pointer(fd));
    if (errno != EINTR) return Descriptor();
  }
}

// ENOENT and ENOTDIR mean a missing part of the folder path, so they count as an unusable folder.
// ENOTEMPTY comes from a rename onto a non-empty folder, which counts as a taken name.
FileError errorOf(int error) {
  switch (error) {
    case 0:
      return FileError::kNone;
    case EEXIST:
    case ENOTEMPTY:
      return FileError::kExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
      return FileError::kFolderUnusable;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return FileError::kInvalidName;
    default:
      return FileError::kOther;
  }
}

// Makes a change to the folder's entries durable. A file system that cannot sync a folder has
// nothing more to do, so a failure here is not one of the move.
void syncFolderOf(const std::filesystem::path& path) {
  // A bare file name has an empty parent, which means the current folder, so "." is opened
  // instead.
  const Descriptor folder =
      openDescriptor(path.parent_path().empty() ? "." : path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (folder) ::fsync(folder.get().fd);
}

std::filesystem::path homeFolder() {
  // HOME is used only when it is absolute. Otherwise the password database entry of the real user
  // is asked.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  // The buffer holds the entry's strings. If it is too small, getpwuid_r fails and the result is
  // the empty path.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: a quoted absolute path or one that starts with
// $HOME/. Empty when the file has no such line.
std::filesystem::path configuredDownloadFolder(const std::filesystem::path& home) {
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is ignored, as is an unset one.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  } else if (!home.empty()) {
    config = home / ".config";
  } else {
    return {};
  }
  // A missing file fails the stream, so the loop does not run and the result is empty.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
    if (!line.starts_with(kKey)) continue;
    // The value ends at the last quote on the line. For a line that is only the key, that quote is
    // the key's own one, just before kKey.size(), so the line is skipped.
    const std::size_t end = line.rfind('"');
    if (end < kKey.size()) continue;
    std::string value = line.substr(kKey.size(), end - kKey.size());
    // Dropping the six characters of "$HOME/" turns "$HOME/Downloads" into home/"Downloads".
    if (value.starts_with("$HOME/") && !home.empty()) return home / value.substr(6);
    // A relative value, or a $HOME value without a known home, is passed over, and later lines are
    // still read.
    if (value.starts_with("/")) return value;
  }
  return {};
}

}  // namespace

std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
}

std::filesystem::path userDownloadFolder() {
  if (const char* value = std::getenv("XDG_DOWNLOAD_DIR"); value != nullptr && value[0] == '/') {
    return value;
  }
  const std::filesystem::path home = homeFolder();
  if (std::filesystem::path configured = configuredDownloadFolder(home); !configured.empty()) {
    return configured;
  }
  if (home.empty()) return {};
  return home / "Downloads";
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
  std::error_code error;
  // Creating an entry in a folder needs both write and search permission on it.
  return !folder.empty() && std::filesystem::is_directory(folder, error) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

FileNameRules nativeFileNameRules() { return FileNameRules::kLinux; }

struct NewFile::Handle {
  Descriptor descriptor;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile& NewFile::operator=(NewFile&& other) noexcept = default;
NewFile::~NewFile() = default;

FileResult<NewFile> NewFile::create(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT fails with EEXIST on any existing name, so that case becomes kExists. The
  // mode 0666 is reduced by the umask.
  Descriptor descriptor = openDescriptor(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!descriptor) return errorOf(errno);
  return NewFile(std::make_unique<Handle>(Handle{std::move(descriptor)}));
}

bool NewFile::write(std::string_view bytes) {
  // After finish or close the descriptor is empty, so later writes fail.
  if (!handle_ || !handle_->descriptor) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_->descriptor.get().fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes, so the rest is sent on the next turn of the loop.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool NewFile::finish() {
  if (!handle_ || !handle_->descriptor) return false;
  // The sync must come first, while the descriptor is still open.
  const bool synced = ::fsync(handle_->descriptor.get().fd) == 0;
  // close() reports write errors that some file systems (NFS) only find at the end.
  const bool closed = ::close(handle_->descriptor.release().fd) == 0;
  return synced && closed;
}

void NewFile::close() {
  // Resetting the descriptor closes it with no fsync.
  if (handle_) handle_->descriptor.reset();
}

struct ReadOnlyFile::Handle {
  Descriptor descriptor;
};

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept = default;
ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept = default;
ReadOnlyFile::~ReadOnlyFile() = default;

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat on the opened descriptor
  // then checks the very file that was opened.
  Descriptor descriptor = openDescriptor(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!descriptor) return std::nullopt;
  struct stat info {};
  if (::fstat(descriptor.get().fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ReadOnlyFile(std::make_unique<Handle>(Handle{std::move(descriptor)}));
}

std::optional<std::uint64_t> ReadOnlyFile::size() {
  struct stat info {};
  if (!handle_ || ::fstat(handle_->descriptor.get().fd, &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  if (!handle_) return std::nullopt;
  for (;;) {
    const ssize_t got = ::read(handle_->descriptor.get().fd, buffer.data(), buffer.size());
    // A result of 0 marks the end of the file.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

FileError replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename swaps the name in one step. Syncing the folder afterwards makes the new entry durable,
  // and a failed rename returns before errno can change.
  if (::rename(from.c_str(), to.c_str()) != 0) return errorOf(errno);
  syncFolderOf(to);
  return FileError::kNone;
}

FileError moveFileWithoutReplacing(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    syncFolderOf(to);
    return FileError::kNone;
  }
  // These codes mean the kernel or file system lacks the flag. Any other failure, EEXIST included,
  // is final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errorOf(errno);
  // A file system without the no-replace rename: a second link is just as exclusive, since
  // link() never replaces a name either.
  if (::link(from.c_str(), to.c_str()) != 0) return errorOf(errno);
  ::unlink(from.c_str());
  syncFolderOf(to);
  return FileError::kNone;
}

// unlink drops the name even while a descriptor is open, as removeFile promises.
bool removeFile(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace quelvo::platform
