#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace quelvo::platform {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct TaskMemoryFreer {
  void operator()(wchar_t* memory) const { ::CoTaskMemFree(memory); }
};

// CreateFileW's failure value is not the null handle that unique_ptr tests for.
UniqueHandle ownHandle(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The path in the "\\?\" form, which lifts the old limit of 260 characters: absolute, with
// backslashes only and without "." or ".." parts, since the system takes such a path literally.
std::wstring longPath(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return text;
  full = full.lexically_normal();
  full.make_preferred();
  text = full.wstring();
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

FileError errorOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileError::kNone;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::kExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
      return FileError::kFolderUnusable;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return FileError::kInvalidName;
    default:
      return FileError::kOther;
  }
}

std::wstring randomHex() {
  std::random_device device;
  std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
  std::wstring out(16, L'0');
  for (wchar_t& digit : out) {
    digit = L"0123456789abcdef"[value & 15];
    value >>= 4;
  }
  return out;
}

}  // namespace

std::filesystem::path programFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    // Cut short: a program deep in a long path. The longest path there is fits in 32,767.
    if (buffer.size() > 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path userDownloadFolder() {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &raw);
  // Freed on failure too, as the call asks.
  const std::unique_ptr<wchar_t, TaskMemoryFreer> folder(raw);
  if (FAILED(result) || folder == nullptr) return {};
  return std::filesystem::path(folder.get());
}

bool canCreateFilesIn(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return false;
  // Windows has no question for this that the folder's access rules answer truthfully, so a
  // hidden file is made and goes away as it is closed.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::wstring probe = longPath(folder / (L".quelvo-probe-" + randomHex()));
    const UniqueHandle handle = ownHandle(::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (handle) return true;
    if (::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

FileNameRules nativeFileNameRules() { return FileNameRules::kWindows; }

struct NewFile::Handle {
  UniqueHandle handle;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile& NewFile::operator=(NewFile&& other) noexcept = default;
NewFile::~NewFile() = default;

FileResult<NewFile> NewFile::create(const std::filesystem::path& path) {
  // Shared for removal only, so that the program can take back a file that it gives up while a
  // download still writes it; nobody else reads or writes it meanwhile.
  UniqueHandle handle =
      ownHandle(::CreateFileW(longPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return errorOf(::GetLastError());
  return NewFile(std::make_unique<Handle>(Handle{std::move(handle)}));
}

bool NewFile::write(std::string_view bytes) {
  if (!handle_ || !handle_->handle) return false;
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    if (!::WriteFile(handle_->handle.get(), bytes.data(), piece, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool NewFile::finish() {
  if (!handle_ || !handle_->handle) return false;
  const bool flushed = ::FlushFileBuffers(handle_->handle.get()) != 0;
  const bool closed = ::CloseHandle(handle_->handle.release()) != 0;
  return flushed && closed;
}

void NewFile::close() {
  if (handle_) handle_->handle.reset();
}

struct ReadOnlyFile::Handle {
  UniqueHandle handle;
};

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept = default;
ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept = default;
ReadOnlyFile::~ReadOnlyFile() = default;

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  // Without backup semantics a folder does not open, which is what is wanted here.
  UniqueHandle handle = ownHandle(::CreateFileW(
      longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle || ::GetFileType(handle.get()) != FILE_TYPE_DISK) return std::nullopt;
  return ReadOnlyFile(std::make_unique<Handle>(Handle{std::move(handle)}));
}

std::optional<std::uint64_t> ReadOnlyFile::size() {
  LARGE_INTEGER size{};
  if (!handle_ || !::GetFileSizeEx(handle_->handle.get(), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  if (!handle_) return std::nullopt;
  const DWORD wanted = static_cast<DWORD>(
      std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max() / 2));
  DWORD got = 0;
  if (!::ReadFile(handle_->handle.get(), buffer.data(), wanted, &got, nullptr)) return std::nullopt;
  return got;
}

FileError replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(longPath(from).c_str(), longPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return FileError::kNone;
  }
  return errorOf(::GetLastError());
}

FileError moveFileWithoutReplacing(const std::filesystem::path& from,
                                   const std::filesystem::path& to) {
  if (::MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return FileError::kNone;
  }
  return errorOf(::GetLastError());
}

bool removeFile(const std::filesystem::path& path) {
  return ::DeleteFileW(longPath(path).c_str()) != 0;
}

}  // namespace quelvo::platform
