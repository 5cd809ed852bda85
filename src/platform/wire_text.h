#pragma once

// Small byte rules that both HTTP transports and both URL parsers apply to what goes on and comes
// off the wire: header names and schemes compare without regard to ASCII case, values lose their
// surrounding blanks, and nothing after a line break may reach a header line.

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

}  // namespace quelvo::platform
