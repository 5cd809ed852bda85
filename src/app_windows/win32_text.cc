#include "app_windows/win32_text.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <optional>

#include "text/encoding.h"

namespace quelvo {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the window's characters are UTF-16 units");

// Closes the clipboard on every way out of the read.
struct ClipboardSession {
  bool open = OpenClipboard(nullptr) != FALSE;
  ~ClipboardSession() {
    if (open) CloseClipboard();
  }
};

// Locks a global memory block for as long as the object lives.
class LockedBlock {
 public:
  explicit LockedBlock(HANDLE handle) : handle_(handle), data_(GlobalLock(handle)) {}
  ~LockedBlock() {
    if (data_ != nullptr) GlobalUnlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  const void* data() const { return data_; }
  SIZE_T size() const { return data_ != nullptr ? GlobalSize(handle_) : 0; }

 private:
  HANDLE handle_;
  void* data_;
};

}  // namespace

std::wstring textToWide(const Text& text) {
  const std::u16string units = textToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

Text wideToText(std::wstring_view wide) {
  return utf16ToText(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

namespace {

// One attempt: the text, the empty text when the clipboard holds none, nothing when it could not
// be read.
std::optional<Text> readClipboardOnce() {
  ClipboardSession session;
  if (!session.open) return std::nullopt;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    if (unicode == nullptr) return std::nullopt;
    LockedBlock lock(unicode);
    if (lock.data() == nullptr) return std::nullopt;
    // The block may be larger than its text, and a broken one may lack the terminator.
    const auto* units = static_cast<const wchar_t*>(lock.data());
    const std::size_t capacity = lock.size() / sizeof(wchar_t);
    return wideToText(std::wstring_view(units, wcsnlen(units, capacity)));
  }
  if (IsClipboardFormatAvailable(CF_TEXT)) {
    HANDLE ansi = GetClipboardData(CF_TEXT);
    if (ansi == nullptr) return std::nullopt;
    LockedBlock lock(ansi);
    if (lock.data() == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const char*>(lock.data());
    return Text(std::string(bytes, strnlen(bytes, lock.size())));
  }
  return Text();
}

}  // namespace

std::optional<Text> readClipboardText() {
  constexpr int kAttempts = 25;
  constexpr DWORD kPauseMs = 20;
  for (int attempt = 1;; ++attempt) {
    if (std::optional<Text> text = readClipboardOnce()) return text;
    if (attempt == kAttempts) return std::nullopt;
    Sleep(kPauseMs);
  }
}

}  // namespace quelvo
