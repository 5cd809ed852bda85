#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text text = utf8ToText(bytes);
  // Never longer than needed: each UTF-8 character gives at most two GBK bytes.
  if (text.size() > 2 * size) __builtin_trap();
  if (text.view().find('\0') != std::string_view::npos) __builtin_trap();
  utf16ToGbk(gbkToUtf16(text));
  textToUtf8(Text(bytes));
  return 0;
}
