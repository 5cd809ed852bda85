#include "text/number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace quelvo {
namespace {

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

// For a decimal number that a double cannot hold: whether it is too large (rather than too
// small), that is whether its first significant digit stands before the point once the exponent
// is applied. Such numbers lie beyond 1e308 or below 1e-323, so the sign of that place decides.
bool isTooLarge(std::string_view number) {
  long long place = 0;  // the number is 0.d1d2... times ten to this power
  bool significant = false;
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      afterPoint = true;
    } else if (!significant && number[i] == '0') {
      if (afterPoint) --place;
    } else {
      significant = true;
      if (!afterPoint) ++place;
    }
  }
  if (i < number.size()) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    long long exponent = 0;
    for (; i < number.size() && exponent < 1000000; ++i) {
      exponent = exponent * 10 + (number[i] - '0');
    }
    place += negative ? -exponent : exponent;
  }
  return place > 0;
}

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
  // Only the part that was checked to be a decimal number is read, so hexadecimal, infinity and
  // nan forms never apply. from_chars reads it alike in every locale and on every system; it
  // takes no plus sign.
  std::string_view number(s.data() + begin, i - begin);
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0.0;
  const std::from_chars_result read =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    value = isTooLarge(number) ? HUGE_VAL : 0.0;
    if (number.front() == '-') value = -value;
  }
  return value;
}

}  // namespace quelvo
