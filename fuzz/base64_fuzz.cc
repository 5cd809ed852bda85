/*
 * Decodes arbitrary bytes as base64, the first byte's low bit choosing the decoder's second
 * argument, then checks an output-size bound and an encode-then-decode round trip.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Text variable(bytes);
  const Bytes decoded = base64Decode(variable, size > 0 && (data[0] & 1));
  // Every four characters yield at most three bytes, so 5 characters allow (5+3)/4*3 = 6.
  if (decoded.size() > (variable.size() + 3) / 4 * 3) __builtin_trap();
  // Standard base64 of any bytes must decode back to them.
  Text encoded = base64Encode(bytes);
  if (base64Decode(encoded).str() != bytes) __builtin_trap();
  return 0;
}
