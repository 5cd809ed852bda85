#include "text/number.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string>
#include <type_traits>

namespace quelvo {
namespace {

struct LocaleFree {
  void operator()(std::remove_pointer_t<locale_t>* handle) const { freelocale(handle); }
};

// strtod reads the decimal point of the current locale; the window's toolkit sets the user's
// locale, so numbers are read in the fixed "C" locale instead.
locale_t cLocale() {
  static const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree> locale(
      newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)));
  return locale.get();
}

// Full-width forms of ASCII characters become the ASCII characters; other characters stay.
std::string halfWidth(const Text& text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char byte = text.byteAt(i);
    if (!isLeadByte(byte) || i + 1 >= size) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    const unsigned char trail = text.byteAt(i + 1);
    if (byte == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (byte == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else if (byte == 0xA1 && trail == 0xAB) {
      out.push_back('~');
    } else if (byte == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      out.push_back('*');
    } else {
      out.push_back(static_cast<char>(byte));
      out.push_back(static_cast<char>(trail));
    }
    i += 2;
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double textToNumber(const Text& text) {
  const std::string s = halfWidth(text);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  const std::size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      while (j < s.size() && isDigit(s[j])) ++j;
      i = j;
    }
  }
  // Only the part that was checked to be a decimal number reaches strtod, so its hexadecimal,
  // infinity and nan forms never apply.
  const std::string number = s.substr(begin, i - begin);
  return strtod_l(number.c_str(), nullptr, cLocale());
}

}  // namespace quelvo
