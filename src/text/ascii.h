#pragma once

// Byte helpers shared by the text operations. Only ASCII letters have a case here; every other
// byte, the bytes of two-byte characters included, compares exactly.

#include <cstddef>
#include <string>

#include "text/text.h"

namespace quelvo::ascii {

inline unsigned char toLower(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 0x20) : byte;
}

inline unsigned char toUpper(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 0x20) : byte;
}

// Whether the size bytes at a and b are equal, with or without regard to ASCII case.
inline bool equalBytes(const char* a, const char* b, std::size_t size, CaseRule caseRule) {
  const bool ignoreCase = caseRule == CaseRule::kIgnoreCase;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y && (!ignoreCase || toLower(x) != toLower(y))) return false;
  }
  return true;
}

// The text with its ASCII letters lower-cased, leaving both bytes of a two-byte character as they
// are.
inline Text lowerLetters(const Text& text) {
  std::string lower = text.str();
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lower[i]);
    if (isLeadByte(byte)) {
      ++i;
    } else {
      lower[i] = static_cast<char>(toLower(byte));
    }
  }
  return Text(std::move(lower));
}

}  // namespace quelvo::ascii
