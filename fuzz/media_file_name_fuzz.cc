// Titles as a service could send them must always give a name the file system takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "download/media_file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  const Text title(std::string_view(reinterpret_cast<const char*>(data), size));
  const Text cleaned = cleanTitle(title);
  if (cleaned.size() > title.size()) __builtin_trap();
  // The Linux rules, named rather than taken from the build, so that the Windows build (which
  // runs this target too) checks the same.
  const std::string name = mediaFileName(title, ".mp4", "video", platform::FileNameRules::kLinux);
  if (name.empty() || name.size() > kMaxFileNameBytes) __builtin_trap();
  if (name.front() == '.' || !name.ends_with(".mp4")) __builtin_trap();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '"') __builtin_trap();
  }
  // The same title under the Windows rules: no character Windows refuses, at most 255 UTF-16
  // units, and a numbered copy of it still fits.
  constexpr platform::FileNameRules kWindows = platform::FileNameRules::kWindows;
  const std::string windowsName = mediaFileName(title, ".mp4", "video", kWindows);
  for (const std::string& checked : {windowsName, numberedFileName(windowsName, 1000, kWindows)}) {
    if (checked.empty() || fileNameLength(checked, kWindows) > platform::kMaxFileNameLength) {
      __builtin_trap();
    }
    if (!checked.ends_with(".mp4")) __builtin_trap();
    for (unsigned char c : checked) {
      if (c < 0x20 ||
          std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
