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
  const std::string name = mediaFileName(title, ".mp4", "video");
  if (name.empty() || name.size() > kMaxFileNameBytes) __builtin_trap();
  if (name.front() == '.' || !name.ends_with(".mp4")) __builtin_trap();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '"') __builtin_trap();
  }
  return 0;
}
