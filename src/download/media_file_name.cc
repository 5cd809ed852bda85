#include "download/media_file_name.h"

#include "text/encoding.h"
#include "text/literals.h"
#include "text/replace.h"

namespace quelvo {
namespace {

bool isRefusedByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '"'; }

// Drops single-byte characters that no file name may hold; two-byte characters stay whole.
Text withoutRefusedCharacters(const Text& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char byte = text.byteAt(i);
    if (isLeadByte(byte) && i + 1 < text.size()) {
      out.append(text.view().substr(i, 2));
      i += 2;
      continue;
    }
    if (!isRefusedByte(byte)) out.push_back(static_cast<char>(byte));
    ++i;
  }
  return Text(std::move(out));
}

// The longest prefix of a UTF-8 string of at most limit bytes that ends at a character boundary.
std::string_view utf8Prefix(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return utf8;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

// A byte that is not a proper second byte (below 0x40) turns its lead byte into U+FFFD on the way
// to UTF-8 and comes out as the ASCII character it is, so the UTF-8 name is filtered once more:
// otherwise "\x90/" would put a directory separator into the name.
void dropRefusedAscii(std::string& utf8) {
  std::erase_if(utf8, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isRefusedByte(byte) || std::string_view("?\\/:*<>|").find(c) != std::string_view::npos;
  });
}

}  // namespace

Text cleanTitle(const Text& title) {
  static const Text kRemoved[] = {kDouyinHelperTag, Text("?"), Text("\\"), Text("/"), Text(":"),
                                  Text("*"),        Text("<"), Text(">"),  Text("|")};
  Text cleaned = title;
  for (const Text& removed : kRemoved) cleaned = replacePairs(cleaned, {{removed, Text()}});
  return withoutRefusedCharacters(cleaned);
}

std::string mediaFileName(const Text& title, std::string_view extension,
                          std::string_view fallback) {
  std::string stem = textToUtf8(cleanTitle(title));
  dropRefusedAscii(stem);
  stem.erase(0, stem.find_first_not_of('.'));
  if (stem.empty()) stem = fallback;
  const std::size_t room =
      kMaxFileNameBytes > extension.size() ? kMaxFileNameBytes - extension.size() : 0;
  std::string name(utf8Prefix(stem, room));
  name += extension;
  return name;
}

}  // namespace quelvo
