#include "text/trim.h"

namespace quelvo {

Text trimSpaces(const Text& text) {
  const std::size_t size = text.size();
  std::size_t begin = size;  // First byte of the first character that is not a space.
  std::size_t end = 0;       // One past the last character that is not a space.
  for (std::size_t i = 0; i < size;) {
    const unsigned char byte = text.byteAt(i);
    std::size_t step = isLeadByte(byte) && i + 1 < size ? 2 : 1;
    const bool space = byte == ' ' || (step == 2 && byte == 0xA1 && text.byteAt(i + 1) == 0xA1);
    if (!space) {
      if (begin == size) begin = i;
      end = i + step;
    }
    i += step;
  }
  if (begin == size) return Text();
  return Text(text.view().substr(begin, end - begin));
}

}  // namespace quelvo
