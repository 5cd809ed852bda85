/*
 * Feeds the raw input bytes to textToNumber as one text, which must return without crashing.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quelvo::textToNumber(quelvo::Text(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
