#pragma once

// What one character, and one ill-formed piece, is in each encoding that codepage.h converts:
// shared by the implementations over iconv and over the Windows conversions, so that both
// replace the same pieces of bad input in the same way.

#include <cstddef>

namespace quelvo::platform::codepage_rules {

// What a UTF-8 lead byte announces: the length of its character (0 for a byte that leads none)
// and the range its second byte must lie in, which rules out overlong forms, encoded surrogates
// and code points beyond U+10FFFF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

inline Utf8Lead utf8Lead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead >= 0xE0 && lead <= 0xEF) {
    return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return {};
}

// The length of the well-formed UTF-8 character at p, or 0 when p starts an ill-formed piece.
inline std::size_t wellFormedUtf8Length(const unsigned char* p, std::size_t n) {
  if (p[0] < 0x80) return 1;
  const Utf8Lead lead = utf8Lead(p[0]);
  if (lead.length == 0 || n < lead.length || p[1] < lead.low || p[1] > lead.high) return 0;
  for (std::size_t i = 2; i < lead.length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return lead.length;
}

// How many bytes of an ill-formed UTF-8 sequence to replace by one U+FFFD: the longest prefix of
// it that could still have begun a well-formed character, at least one byte.
inline std::size_t invalidUtf8Length(const unsigned char* p, std::size_t n) {
  const Utf8Lead lead = utf8Lead(p[0]);
  if (lead.length == 0) return 1;
  std::size_t i = 1;
  if (i < n && p[i] >= lead.low && p[i] <= lead.high) {
    ++i;
    while (i < lead.length && i < n && p[i] >= 0x80 && p[i] <= 0xBF) ++i;
  }
  return i < lead.length ? i : lead.length;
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
