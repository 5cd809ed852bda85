/*
 * Splits a text at its line breaks, shows the lines in UTF-16, and rebuilds a text from the box's
 * current lines. boxReadBack splits the written text both as bytes and as shown lines, so the two
 * lists line up index for index. It then keeps the written bytes for untouched leading and
 * trailing lines.
 */
#include "app/box_text.h"

#include <algorithm>

#include "text/encoding.h"

namespace quelvo {

BoxLines BoxLines::split(const Text& text) {
  BoxLines result;
  const std::string& bytes = text.str();
  std::size_t lineStart = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char byte = bytes[i];
    if (byte != '\r' && byte != '\n') {
      ++i;
      continue;
    }
    // A CR followed by LF is one two-byte break; any other CR is a break of its own, so
    // "a\r\nb\rc" gives lines a, b, c and breaks "\r\n", "\r".
    const std::size_t breakSize =
        (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    result.lines.emplace_back(bytes.substr(lineStart, i - lineStart));
    result.breaks.emplace_back(bytes.substr(i, breakSize));
    i += breakSize;
    lineStart = i;
  }
  // The text after the last break is always a line, possibly empty: "a\n" gives lines "a" and "".
  result.lines.emplace_back(bytes.substr(lineStart));
  return result;
}

std::vector<std::u16string> boxDisplayLines(const Text& text) {
  std::vector<std::u16string> display;
  for (const Text& line : BoxLines::split(text).lines) {
    display.push_back(textToUtf16(line));
  }
  return display;
}

Text boxReadBack(const Text& written, const std::vector<std::u16string>& current) {
  const BoxLines original = BoxLines::split(written);
  const std::vector<std::u16string> shown = boxDisplayLines(written);
  const std::size_t shownCount = shown.size();
  const std::size_t currentCount = current.size();
  if (current == shown) {
    return written;
  }

  // Untouched lines at the start, then at the end, never counting a line twice.
  std::size_t prefix = 0;
  while (prefix < shownCount && prefix < currentCount && shown[prefix] == current[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  // Bounding suffix by what prefix leaves keeps the runs apart; shown a,b,a against current a,a
  // gives prefix 1 and suffix 1, not 2.
  while (suffix < shownCount - prefix && suffix < currentCount - prefix &&
         shown[shownCount - 1 - suffix] == current[currentCount - 1 - suffix]) {
    ++suffix;
  }

  const Text enterBreak("\r\n");
  Text result;
  for (std::size_t k = 0; k < currentCount; ++k) {
    const bool inSuffix = k >= currentCount - suffix;
    const std::size_t originalIndex = shownCount - (currentCount - k);
    if (k < prefix) {
      result += original.lines[k];
    } else if (inSuffix) {
      result += original.lines[originalIndex];
    } else {
      result += utf16ToText(current[k]);
    }
    if (k + 1 == currentCount) {
      break;
    }
    // The break after an untouched leading line, or before an untouched trailing line, is the
    // one that was written there; a break the user made is CR LF.
    const bool nextInSuffix = k + 1 >= currentCount - suffix;
    const std::size_t nextOriginal = shownCount - (currentCount - (k + 1));
    if (k < prefix && k < original.breaks.size()) {
      result += original.breaks[k];
    } else if (nextInSuffix && nextOriginal >= 1) {
      result += original.breaks[nextOriginal - 1];
    } else {
      result += enterBreak;
    }
  }
  return result;
}

}  // namespace quelvo
