#pragma once

// Test helpers for writing GBK texts from UTF-8 source. Tests of the conversions themselves spell
// their expected bytes in hex instead.

#include <string>
#include <string_view>

#include "support/printers.h"
#include "text/encoding.h"
#include "text/text.h"

namespace quelvo::testing {

inline Text gbk(std::string_view utf8) { return utf8ToText(utf8); }

// The bytes of a text as space-separated hex, for readable failure messages.
inline std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace quelvo::testing
