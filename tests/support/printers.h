#pragma once

// How GoogleTest prints texts and bytes in failure messages: printable ASCII as it is, every
// other byte as \xHH, so GBK and binary data stay readable; byte offsets as their numbers.

#include <ostream>
#include <string_view>

#include "text/text.h"

namespace quelvo {

inline void printEscaped(std::string_view bytes, std::ostream* os) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  *os << '"';
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      *os << static_cast<char>(c);
    } else {
      *os << "\\x" << kDigits[c >> 4] << kDigits[c & 15];
    }
  }
  *os << '"';
}

inline void PrintTo(const Text& text, std::ostream* os) { printEscaped(text.view(), os); }
inline void PrintTo(const Bytes& bytes, std::ostream* os) { printEscaped(bytes.view(), os); }
inline void PrintTo(ByteOffset offset, std::ostream* os) {
  *os << static_cast<std::int64_t>(offset);
}

}  // namespace quelvo
