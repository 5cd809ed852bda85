#include "app_windows/win32_text.h"

#include <windows.h>

#include <cwchar>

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

Text clipboardText() {
  ClipboardSession session;
  if (!session.open) return Text();
  if (HANDLE unicode = GetClipboardData(CF_UNICODETEXT); unicode != nullptr) {
    LockedBlock lock(unicode);
    if (lock.data() == nullptr) return Text();
    // The block may be larger than its text, and a broken one may lack the terminator.
    const auto* units = static_cast<const wchar_t*>(lock.data());
    const std::size_t capacity = lock.size() / sizeof(wchar_t);
    return wideToText(std::wstring_view(units, wcsnlen(units, capacity)));
  }
  if (HANDLE ansi = GetClipboardData(CF_TEXT); ansi != nullptr) {
    LockedBlock lock(ansi);
    if (lock.data() == nullptr) return Text();
    const auto* bytes = static_cast<const char*>(lock.data());
    return Text(std::string(bytes, strnlen(bytes, lock.size())));
  }
  return Text();
}

}  // namespace quelvo
