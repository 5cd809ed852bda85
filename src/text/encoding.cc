#include "text/encoding.h"

#include "platform/codepage.h"

namespace quelvo {

Text utf8ToText(std::string_view utf8) {
  if (utf8.empty()) return Text();
  std::string gbk = platform::encodeGbk(platform::decodeUtf8(utf8));
  gbk.resize(std::string_view(gbk).find('\0') == std::string_view::npos ? gbk.size()
                                                                          : gbk.find('\0'));
  return Text(std::move(gbk));
}

Text utf8ToText(const Bytes& utf8) { return utf8ToText(utf8.view()); }

std::string textToUtf8(const Text& text) {
  return platform::encodeUtf8(platform::decodeGbk(text.view()));
}

Bytes gbkToUtf16(const Text& text, bool withoutTerminator) {
  if (text.empty()) return Bytes();
  const std::u16string units = platform::decodeGbk(text.view());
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

std::u16string textToUtf16(const Text& text) { return platform::decodeGbk(text.view()); }

Text utf16ToText(std::u16string_view utf16) {
  return Text(platform::encodeGbk(utf16.substr(0, utf16.find(u'\0'))));
}

}  // namespace quelvo
