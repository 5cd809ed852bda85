#pragma once

// Small byte rules that both HTTP transports and both URL parsers apply to what goes on and comes
// off the wire: header names and schemes compare without regard to ASCII case, values lose their
// surrounding blanks, and nothing after a line break may reach a header line. Also the base64 of
// Basic credentials, which the text layer's base64 shares.

#include <string>
#include <string_view>

namespace quelvo::platform {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  }
  return true;
}

inline bool equalsNoCase(std::string_view text, std::string_view other) {
  return text.size() == other.size() && startsWithNoCase(text, other);
}

// Without the spaces and tabs before it and the spaces, tabs, CRs and LFs after it.
inline std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The line up to its first CR, LF or NUL.
inline std::string_view cutAtLineBreak(std::string_view line) {
  return line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
}

// The standard base64 alphabet (RFC 4648).
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 of the bytes, with padding.
inline std::string base64Encoded(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned chunk = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (n > 1) chunk |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kBase64Alphabet[(chunk >> 18) & 63]);
    out.push_back(kBase64Alphabet[(chunk >> 12) & 63]);
    out.push_back(n > 1 ? kBase64Alphabet[(chunk >> 6) & 63] : '=');
    out.push_back(n > 2 ? kBase64Alphabet[chunk & 63] : '=');
  }
  return out;
}

}  // namespace quelvo::platform
