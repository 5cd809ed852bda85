#include "text/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codepage.h"

namespace quelvo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code page 936 in both directions, for every character it has.
//
// The tables are asked of the platform's own conversion once, the first time any conversion
// runs, and never change afterwards: an immutable table shared by all threads, initialised once
// under the protection the language gives a function's static, and the only state of this file.
// Asking once for every character costs two calls (a few milliseconds); asking per conversion
// would cost an open of the converter and two passes over every text.
struct GbkTables {
  // The code point of every GBK character: a single byte 0x80 to 0xFF at its own value, a
  // two-byte character at (lead << 8) | trail. U+FFFD where the code page assigns nothing.
  std::array<char16_t, 0x10000> toUnicode{};
  // The GBK bytes of every code point of the Basic Multilingual Plane: 0 where code page 936 has
  // no character that converts back to the same code point, a value below 0x100 for a single
  // byte, (lead << 8) | trail for a two-byte character.
  std::array<std::uint16_t, 0x10000> fromUnicode{};
};

bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }
bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Every character goes to the platform followed by a line feed, which converts to itself in both
// directions and is never part of a GBK character (trail bytes start at 0x40): splitting the
// answer at line feeds gives each character's own conversion, even where the platform turns a
// character into several, into none at all, or into a default character.
template <typename Piece, typename String>
std::vector<Piece> splitAtLineFeeds(const String& converted) {
  std::vector<Piece> pieces;
  std::size_t from = 0;
  for (std::size_t i = 0; i < converted.size(); ++i) {
    if (converted[i] == '\n') {
      pieces.emplace_back(converted.data() + from, i - from);
      from = i + 1;
    }
  }
  return pieces;
}

std::unique_ptr<const GbkTables> buildGbkTables() {
  auto tables = std::make_unique<GbkTables>();
  tables->toUnicode.fill(static_cast<char16_t>(kReplacement));
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    tables->toUnicode[byte] = static_cast<char16_t>(byte);
    tables->fromUnicode[byte] = static_cast<std::uint16_t>(byte);
  }

  // Decoding: every single byte from 0x80 up, then every lead and trail pair.
  std::vector<std::uint16_t> gbkCodes;
  std::string gbk;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    gbkCodes.push_back(static_cast<std::uint16_t>(byte));
    gbk += static_cast<char>(byte);
    gbk += '\n';
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (!isTrailByte(static_cast<unsigned char>(trail))) continue;
      gbkCodes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
      gbk += '\n';
    }
  }
  const std::u16string decodedAll = platform::decodeGbk(gbk);
  const auto decoded = splitAtLineFeeds<std::u16string_view>(decodedAll);
  for (std::size_t i = 0; i < gbkCodes.size() && i < decoded.size(); ++i) {
    // One character of the Basic Multilingual Plane, or nothing usable.
    if (decoded[i].size() == 1 && (decoded[i][0] < 0xD800 || decoded[i][0] > 0xDFFF)) {
      tables->toUnicode[gbkCodes[i]] = decoded[i][0];
    }
  }

  // Encoding: every code point that some GBK character decodes to, asked of the platform's
  // encoder (which chooses where two characters decode to the same code point). A character is
  // kept only when its bytes decode back to it, so that a best-fit stand-in or a character the
  // platform drops without a word both become "?". Code points that no GBK character decodes to
  // cannot convert back and stay "?" without being asked: asking the encoder for characters it
  // lacks costs a restart of the converter for each, most of a second for all of them.
  std::u16string units;
  std::vector<char16_t> codes;
  std::vector<bool> seen(0x10000, false);
  for (const std::uint16_t gbkCode : gbkCodes) {
    const char16_t code = tables->toUnicode[gbkCode];
    if (code < 0x80 || code == kReplacement || seen[code]) continue;
    seen[code] = true;
    codes.push_back(code);
    units += code;
    units += u'\n';
  }
  const std::string encodedAll = platform::encodeGbk(units);
  const auto encoded = splitAtLineFeeds<std::string_view>(encodedAll);
  for (std::size_t i = 0; i < codes.size() && i < encoded.size(); ++i) {
    const std::string_view bytes = encoded[i];
    std::uint16_t gbkCode = 0;
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80) {
      gbkCode = static_cast<unsigned char>(bytes[0]);
    } else if (bytes.size() == 2 && isGbkLeadByte(static_cast<unsigned char>(bytes[0])) &&
               isTrailByte(static_cast<unsigned char>(bytes[1]))) {
      gbkCode = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                           static_cast<unsigned char>(bytes[1]));
    }
    if (gbkCode != 0 && tables->toUnicode[gbkCode] == codes[i]) {
      tables->fromUnicode[codes[i]] = gbkCode;
    }
  }
  return tables;
}

const GbkTables& gbkTables() {
  static const std::unique_ptr<const GbkTables> kTables = buildGbkTables();
  return *kTables;
}

// Appends the GBK form of a code point, "?" when code page 936 has none (it holds no character
// beyond the Basic Multilingual Plane).
void appendGbk(std::string& out, const GbkTables& tables, char32_t code) {
  const std::uint16_t gbk = code < 0x10000 ? tables.fromUnicode[code] : 0;
  if (gbk == 0) {
    out += '?';
  } else if (gbk < 0x100) {
    out += static_cast<char>(gbk);
  } else {
    out += static_cast<char>(gbk >> 8);
    out += static_cast<char>(gbk & 0xFF);
  }
}

// The code point of the UTF-8 sequence at p, and its length. An ill-formed sequence is U+FFFD,
// and takes the longest prefix of it that could still have begun a well-formed character (at
// least one byte), so that each maximal ill-formed piece becomes one U+FFFD.
char32_t decodeUtf8At(const unsigned char* p, std::size_t left, std::size_t& length) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    length = 1;
    return kReplacement;
  }
  std::size_t i = 1;
  if (i < left && p[i] >= low && p[i] <= high) {
    code = code << 6 | (p[i] & 0x3F);
    ++i;
    while (i < need && i < left && p[i] >= 0x80 && p[i] <= 0xBF) {
      code = code << 6 | (p[i] & 0x3F);
      ++i;
    }
  }
  length = i;
  return i == need ? code : kReplacement;
}

// The length of the run of bytes from 0x01 to 0x7F at the start of p, eight bytes at a time
// where it can: those bytes are the same in ASCII, UTF-8 and GBK.
std::size_t asciiRun(const unsigned char* p, std::size_t left) {
  std::size_t i = 0;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (i + 8 <= left) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // No byte with its high bit set, and no zero byte.
    if ((word & kHighs) != 0 || ((word - kOnes) & ~word & kHighs) != 0) break;
    i += 8;
  }
  while (i < left && p[i] != 0 && p[i] < 0x80) ++i;
  return i;
}

std::size_t gbkLength(const unsigned char* p, std::size_t left) {
  return left >= 2 && isGbkLeadByte(p[0]) && isTrailByte(p[1]) ? 2 : 1;
}

char16_t gbkUnit(const GbkTables& tables, const unsigned char* p, std::size_t length) {
  return tables.toUnicode[length == 2 ? (p[0] << 8 | p[1]) : p[0]];
}

}  // namespace

std::size_t gbkCharLength(std::string_view text, std::size_t at) {
  return gbkLength(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
}

char32_t gbkCharAt(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  return gbkUnit(gbkTables(), p, gbkLength(p, text.size() - at));
}

void appendUtf8(std::string& out, char32_t code) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacement;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

Text utf8ToText(std::string_view utf8) {
  if (utf8.empty()) return Text();
  const GbkTables& tables = gbkTables();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t run = asciiRun(p + i, size - i);
    out.append(utf8.data() + i, run);
    i += run;
    if (i >= size || p[i] == 0) break;  // the text ends at its first zero
    std::size_t length = 1;
    const char32_t code = decodeUtf8At(p + i, size - i, length);
    appendGbk(out, tables, code);
    i += length;
  }
  return Text(std::move(out));
}

Text utf8ToText(const Bytes& utf8) { return utf8ToText(utf8.view()); }

std::string textToUtf8(const Text& text) {
  const GbkTables& tables = gbkTables();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::string out;
  out.reserve(size + size / 2);
  for (std::size_t i = 0; i < size;) {
    if (p[i] < 0x80) {  // zero bytes included: they convert like any other
      const std::size_t run = p[i] == 0 ? 1 : asciiRun(p + i, size - i);
      out.append(text.data() + i, run);
      i += run;
      continue;
    }
    const std::size_t length = gbkLength(p + i, size - i);
    appendUtf8(out, gbkUnit(tables, p + i, length));
    i += length;
  }
  return out;
}

Bytes gbkToUtf16(const Text& text, bool withoutTerminator) {
  if (text.empty()) return Bytes();
  const std::u16string units = textToUtf16(text);
  Bytes out;
  for (char16_t unit : units) {
    out.pushBack(static_cast<unsigned char>(unit & 0xFF));
    out.pushBack(static_cast<unsigned char>(unit >> 8));
  }
  if (!withoutTerminator) out.append(std::string_view("\0\0", 2));
  return out;
}

Text utf16ToGbk(const Bytes& utf16) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const auto unit = static_cast<char16_t>(utf16.at(i) | (utf16.at(i + 1) << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16ToText(units);
}

std::u16string textToUtf16(const Text& text) {
  const GbkTables& tables = gbkTables();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::u16string out;
  out.reserve(size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = p[i] < 0x80 ? 1 : gbkLength(p + i, size - i);
    out += gbkUnit(tables, p + i, length);
    i += length;
  }
  return out;
}

Text utf16ToText(std::u16string_view utf16) {
  const GbkTables& tables = gbkTables();
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit == 0) break;
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate pair stands for a character beyond the Basic Multilingual Plane, which code
      // page 936 lacks; a lone surrogate is no character. Either is one "?".
      if (unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
          utf16[i + 1] <= 0xDFFF) {
        ++i;
      }
      out += '?';
    } else {
      appendGbk(out, tables, unit);
    }
  }
  return Text(std::move(out));
}

}  // namespace quelvo
