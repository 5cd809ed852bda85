#include "download/media_file_name.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "text/ascii.h"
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

// The number of bytes in the UTF-8 sequence that starts with this byte; a stray continuation byte
// counts as one.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The length of the longest prefix of a UTF-8 string that ends at a character boundary and is at
// most limit long in the rules' units.
std::size_t fittingPrefix(std::string_view utf8, std::size_t limit, platform::FileNameRules rules) {
  if (rules == platform::FileNameRules::kLinux) {
    if (utf8.size() <= limit) return utf8.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return end;
  }
  std::size_t end = 0;
  std::size_t units = 0;
  while (end < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[end]);
    // Characters beyond the first plane take two UTF-16 units.
    const std::size_t characterUnits = lead >= 0xF0 ? 2 : 1;
    if (units + characterUnits > limit) break;
    units += characterUnits;
    end = std::min(utf8.size(), end + sequenceLength(lead));
  }
  return end;
}

bool equalIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii::equalBytes(a.data(), b.data(), a.size(), true);
}

// Whether Windows takes the name for a device: the part before the first dot, without the spaces
// at its end, is one of the device names, whatever follows ("NUL.mp4", "con .a.b").
bool namesDevice(std::string_view name) {
  static constexpr std::string_view kDevices[] = {
      "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0", "COM1", "COM2", "COM3", "COM4",
      "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
      "LPT6", "LPT7", "LPT8", "LPT9",
      // The superscript digits one to three count as digits here.
      "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return std::any_of(std::begin(kDevices), std::end(kDevices),
                     [base](std::string_view device) { return equalIgnoreCase(base, device); });
}

// stem + tag + extension, the stem cut so that the whole fits, and made acceptable to Windows
// under its rules.
std::string fittedName(std::string stem, std::string_view tag, std::string_view extension,
                       platform::FileNameRules rules) {
  const bool windows = rules == platform::FileNameRules::kWindows;
  if (windows && namesDevice(stem + std::string(tag) + std::string(extension))) {
    stem.insert(0, "_");
  }
  const std::size_t tail = fileNameLength(tag, rules) + fileNameLength(extension, rules);
  const std::size_t room =
      platform::kMaxFileNameLength > tail ? platform::kMaxFileNameLength - tail : 0;
  stem.resize(fittingPrefix(stem, room, rules));
  std::string name = stem;
  name += tag;
  name += extension;
  // Windows drops dots and spaces at the end of a name, so a file saved under such a name would
  // not be found again under it.
  if (windows) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  }
  return name;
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

std::string mediaFileName(const Text& title, std::string_view extension, std::string_view fallback,
                          platform::FileNameRules rules) {
  std::string stem = textToUtf8(cleanTitle(title));
  dropRefusedAscii(stem);
  stem.erase(0, stem.find_first_not_of('.'));
  if (stem.empty()) stem = fallback;
  return fittedName(std::move(stem), {}, extension, rules);
}

std::string numberedFileName(std::string_view name, int number, platform::FileNameRules rules) {
  if (number <= 1) return std::string(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return fittedName(std::string(name.substr(0, dot)), " (" + std::to_string(number) + ")",
                    name.substr(dot), rules);
}

std::size_t fileNameLength(std::string_view utf8, platform::FileNameRules rules) {
  if (rules == platform::FileNameRules::kLinux) return utf8.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();
       i += sequenceLength(static_cast<unsigned char>(utf8[i]))) {
    units += static_cast<unsigned char>(utf8[i]) >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace quelvo
