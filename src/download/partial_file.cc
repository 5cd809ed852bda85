#include "download/partial_file.h"

#include <cstring>
#include <random>
#include <vector>

#include "download/media_file_name.h"

namespace quelvo {
namespace {

using platform::FileError;

constexpr int kCreateAttempts = 16;
// How many numbered names a save tries before it gives up: far more than anyone keeps of one
// title, and a bound on the work when a folder is full of them.
constexpr int kMaxCopies = 1000;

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
// into one file-name component on every platform.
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

// Whether the UTF-8 name can be the name of one file in a folder on this platform.
bool isOneFileName(const std::string& name) {
  const platform::FileNameRules rules = platform::nativeFileNameRules();
  const char* separators = rules == platform::FileNameRules::kWindows ? "/\\" : "/";
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(separators) == std::string::npos &&
         name.find('\0') == std::string::npos &&
         fileNameLength(name, rules) <= platform::kMaxFileNameLength;
}

// Fills the buffer unless the file ends first; the number of bytes read, empty on an error.
std::optional<std::size_t> readFull(platform::ReadOnlyFile& file, std::vector<char>& buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::optional<std::size_t> got =
        file.read(std::span<char>(buffer.data() + filled, buffer.size() - filled));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

// Whether both are regular files with the same bytes. Anything that cannot be read counts as
// different, so that a doubt never lets a file be replaced.
bool sameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::optional<platform::ReadOnlyFile> first = platform::ReadOnlyFile::open(a);
  std::optional<platform::ReadOnlyFile> second = platform::ReadOnlyFile::open(b);
  if (!first || !second) return false;
  const std::optional<std::uint64_t> size = first->size();
  if (!size || second->size() != size) return false;
  std::vector<char> one(std::size_t{1} << 16);
  std::vector<char> other(one.size());
  std::uint64_t compared = 0;
  for (;;) {
    const std::optional<std::size_t> got = readFull(*first, one);
    if (!got || readFull(*second, other) != got) return false;
    if (*got == 0) return compared == *size;
    if (std::memcmp(one.data(), other.data(), *got) != 0) return false;
    compared += *got;
  }
}

}  // namespace

std::shared_ptr<SaveSession> SaveSession::create() {
  return std::shared_ptr<SaveSession>(new SaveSession());
}

void SaveSession::abandonAll() {
  const std::lock_guard lock(mutex_);
  abandoned_ = true;
  // A file that cannot be removed now cannot be removed later either: it is left.
  for (const std::filesystem::path& path : live_) static_cast<void>(platform::removeFile(path));
  live_.clear();
}

platform::FileResult<platform::NewFile> SaveSession::createTemporary(
    const std::filesystem::path& temporary) {
  const std::lock_guard lock(mutex_);
  if (abandoned_) return FileError::kOther;
  platform::FileResult<platform::NewFile> file = platform::NewFile::create(temporary);
  if (file) live_.insert(temporary);
  return file;
}

FileError SaveSession::moveIntoPlace(const std::filesystem::path& temporary,
                                     const std::filesystem::path& target, Move move) {
  const std::lock_guard lock(mutex_);
  const auto found = live_.find(temporary);
  if (found == live_.end()) return FileError::kOther;
  const FileError error = move == Move::kReplacing
                              ? platform::replaceFile(temporary, target)
                              : platform::moveFileWithoutReplacing(temporary, target);
  if (error == FileError::kNone) live_.erase(found);
  return error;
}

bool SaveSession::holds(const std::filesystem::path& temporary) {
  const std::lock_guard lock(mutex_);
  return live_.contains(temporary);
}

void SaveSession::remove(const std::filesystem::path& temporary) {
  const std::lock_guard lock(mutex_);
  if (live_.erase(temporary) == 1) static_cast<void>(platform::removeFile(temporary));
}

PartialFile::Created PartialFile::create(std::shared_ptr<SaveSession> session,
                                         const std::filesystem::path& folder,
                                         const std::string& fileName) {
  if (!session) return FileError::kOther;
  if (!isOneFileName(fileName)) return FileError::kInvalidName;
  if (folder.empty()) return FileError::kFolderUnusable;
  FileError error = FileError::kOther;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::filesystem::path temporary = folder / platform::pathFromUtf8(temporaryName(fileName));
    platform::FileResult<platform::NewFile> file = session->createTemporary(temporary);
    if (file) {
      return PartialFile(std::move(session), file.take(), std::move(temporary), folder, fileName);
    }
    error = file.error();
    if (error != FileError::kExists) break;
  }
  return error;
}

PartialFile::PartialFile(std::shared_ptr<SaveSession> session, platform::NewFile file,
                         std::filesystem::path temporaryPath, std::filesystem::path folder,
                         std::string fileName)
    : session_(std::move(session)),
      file_(std::move(file)),
      temporaryPath_(std::move(temporaryPath)),
      folder_(std::move(folder)),
      fileName_(std::move(fileName)) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : session_(std::move(other.session_)),
      file_(std::move(other.file_)),
      failed_(other.failed_),
      temporaryPath_(std::move(other.temporaryPath_)),
      folder_(std::move(other.folder_)),
      fileName_(std::move(other.fileName_)) {
  other.file_.reset();
  other.temporaryPath_.clear();
}

PartialFile::~PartialFile() { discard(); }

bool PartialFile::write(std::string_view bytes) {
  if (failed_ || !file_) return false;
  if (!file_->write(bytes)) failed_ = true;
  return !failed_;
}

std::filesystem::path PartialFile::commit() {
  if (!file_ || temporaryPath_.empty()) {
    discard();
    return {};
  }
  const bool finished = !failed_ && file_->finish();
  file_.reset();
  if (finished) {
    for (int number = 1; number <= kMaxCopies; ++number) {
      const std::filesystem::path target =
          folder_ / platform::pathFromUtf8(numberedFileName(fileName_, number));
      const FileError moved =
          session_->moveIntoPlace(temporaryPath_, target, SaveSession::Move::kWithoutReplacing);
      if (moved == FileError::kNone) {
        temporaryPath_.clear();
        return target;
      }
      if (moved != FileError::kExists) break;
      // The name is taken. By these very bytes, it is this item saved before, and the new file
      // takes its place; by anything else, it is another item's file, which stays as it is.
      // Between the comparison and the move another writer can only have put an equal file
      // there, since writers replace nothing but their own equal; only a file removed by
      // someone else and taken by a new one in that instant could be overtaken.
      if (!sameContent(temporaryPath_, target)) continue;
      if (session_->moveIntoPlace(temporaryPath_, target, SaveSession::Move::kReplacing) ==
          FileError::kNone) {
        temporaryPath_.clear();
        return target;
      }
      // Windows refuses to replace a file that is open (in a player, or being compared by
      // another writer); what is there holds these very bytes all the same.
      if (session_->holds(temporaryPath_) && sameContent(temporaryPath_, target)) {
        discard();
        return target;
      }
      break;
    }
  }
  discard();
  return {};
}

void PartialFile::discard() {
  if (file_) {
    file_->close();
    file_.reset();
  }
  if (!temporaryPath_.empty()) {
    if (session_) session_->remove(temporaryPath_);
    temporaryPath_.clear();
  }
}

}  // namespace quelvo
