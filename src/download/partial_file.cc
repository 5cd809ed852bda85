#include "download/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

#include "download/media_file_name.h"

namespace quelvo {
namespace {

constexpr int kCreateAttempts = 16;

// The temporary files being written now, by any thread. Never destroyed: downloads that outlive
// the program's exit may still reach it while the process winds down.
struct LiveFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

LiveFiles& liveFiles() {
  static LiveFiles* const files = new LiveFiles();
  return *files;
}

std::string randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string out(16, '0');
  for (char& digit : out) {
    digit = kDigits[value & 15];
    value >>= 4;
  }
  return out;
}

// ".<name>.<random>.part", with the name cut at a character boundary so that the whole fits
// into one file-name component.
std::string temporaryName(const std::string& fileName) {
  const std::string suffix = "." + randomSuffix() + ".part";
  const std::size_t room = kMaxFileNameBytes - 1 - suffix.size();
  std::size_t end = fileName.size() <= room ? fileName.size() : room;
  while (end > 0 && end < fileName.size() &&
         (static_cast<unsigned char>(fileName[end]) & 0xC0) == 0x80) {
    --end;
  }
  return "." + fileName.substr(0, end) + suffix;
}

}  // namespace

std::optional<PartialFile> PartialFile::create(const std::filesystem::path& folder,
                                               const std::string& fileName, int* error) {
  int lastError = EINVAL;
  if (!fileName.empty() && fileName.size() <= kMaxFileNameBytes &&
      fileName.find('/') == std::string::npos && fileName != "." && fileName != "..") {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      std::filesystem::path temporary = folder / temporaryName(fileName);
      const int descriptor =
          ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor >= 0) {
        {
          LiveFiles& live = liveFiles();
          const std::lock_guard lock(live.mutex);
          live.paths.insert(temporary.string());
        }
        if (error) *error = 0;
        return PartialFile(descriptor, std::move(temporary), folder / fileName);
      }
      lastError = errno;
      if (lastError != EEXIST && lastError != EINTR) break;
    }
  }
  if (error) *error = lastError;
  return std::nullopt;
}

PartialFile::PartialFile(int descriptor, std::filesystem::path temporaryPath,
                         std::filesystem::path targetPath)
    : descriptor_(descriptor),
      temporaryPath_(std::move(temporaryPath)),
      targetPath_(std::move(targetPath)) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : descriptor_(other.descriptor_),
      failed_(other.failed_),
      temporaryPath_(std::move(other.temporaryPath_)),
      targetPath_(std::move(other.targetPath_)) {
  other.descriptor_ = -1;
  other.temporaryPath_.clear();
}

PartialFile::~PartialFile() { discard(); }

void PartialFile::closeDescriptor() {
  if (descriptor_ >= 0) {
    if (::close(descriptor_) != 0) failed_ = true;
    descriptor_ = -1;
  }
}

bool PartialFile::write(std::string_view bytes) {
  if (failed_ || descriptor_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PartialFile::commit() {
  if (descriptor_ < 0 || temporaryPath_.empty()) return false;
  if (!failed_ && ::fsync(descriptor_) != 0) failed_ = true;
  closeDescriptor();
  if (!failed_) {
    // Under the lock, so that a file given up meanwhile is never renamed into place.
    LiveFiles& live = liveFiles();
    const std::lock_guard lock(live.mutex);
    const auto found = live.paths.find(temporaryPath_.string());
    if (found != live.paths.end() &&
        std::rename(temporaryPath_.c_str(), targetPath_.c_str()) == 0) {
      live.paths.erase(found);
      temporaryPath_.clear();
      return true;
    }
  }
  discard();
  return false;
}

void PartialFile::discard() {
  closeDescriptor();
  if (!temporaryPath_.empty()) {
    LiveFiles& live = liveFiles();
    const std::lock_guard lock(live.mutex);
    // A file given up has been removed already, and its name may be someone else's by now.
    if (live.paths.erase(temporaryPath_.string()) == 1) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

void PartialFile::abandonAll() {
  LiveFiles& live = liveFiles();
  const std::lock_guard lock(live.mutex);
  for (const std::string& path : live.paths) ::unlink(path.c_str());
  live.paths.clear();
}

}  // namespace quelvo
