#pragma once

// What one character, and one ill-formed piece, is in each encoding that codepage.h converts:
// shared by the implementations over iconv and over the Windows conversions, so that both
// replace the same pieces of bad input in the same way.

#include <cstddef>

namespace quelvo::platform::codepage_rules {

// The length of the well-formed UTF-8 character at p, or 0 when p starts an ill-formed piece.
// Overlong forms, encoded surrogates and code points beyond U+10FFFF are ill-formed.
inline std::size_t wellFormedUtf8Length(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// How many bytes of an ill-formed UTF-8 sequence to replace by one U+FFFD: the longest prefix of
// it that could still have begun a well-formed character, at least one byte.
inline std::size_t invalidUtf8Length(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  if (i < n && p[i] >= low && p[i] <= high) {
    ++i;
    while (i < length && i < n && p[i] >= 0x80 && p[i] <= 0xBF) ++i;
  }
  return i < length ? i : length;
}

// GBK: whether a byte leads a two-byte character, and whether a byte can follow a lead byte.
inline bool isGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
inline bool isGbkTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// GBK: a lead byte with a trail byte in the trail range is one (unassigned) character; anything
// else is one bad byte, so that an ASCII byte after a stray lead byte survives.
inline std::size_t invalidGbkLength(const unsigned char* p, std::size_t n) {
  if (n >= 2 && isGbkLead(p[0]) && isGbkTrail(p[1])) return 2;
  return 1;
}

// UTF-16LE: one code unit, or a whole surrogate pair, is one character.
inline std::size_t invalidUtf16Length(const unsigned char* p, std::size_t n) {
  if (n < 2) return n;
  const unsigned unit = p[0] | (p[1] << 8);
  if (unit >= 0xD800 && unit <= 0xDBFF && n >= 4) {
    const unsigned next = p[2] | (p[3] << 8);
    if (next >= 0xDC00 && next <= 0xDFFF) return 4;
  }
  return 2;
}

}  // namespace quelvo::platform::codepage_rules
