/*
 * Splits a text at each separator that findText returns and joins parts back with a separator
 * between each two.
 */
#include "text/split.h"

#include "text/find.h"

namespace quelvo {

std::vector<Text> splitText(const Text& text, const Text& separator) {
  std::vector<Text> parts;
  if (text.empty()) return parts;
  if (separator.empty()) {
    parts.push_back(text);
    return parts;
  }
  const auto size = static_cast<Position>(text.size());
  Position from = 1;
  while (from <= size) {
    const Position at = findText(text, separator, from);
    if (at == kNotFound) {
      parts.emplace_back(text.view().substr(static_cast<std::size_t>(from - 1)));
      break;
    }
    parts.emplace_back(
        text.view().substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from)));
    // When the separator ends the text, from becomes size + 1 and the loop stops without an empty
    // last part. For example, "a," split at "," gives only "a".
    from = at + static_cast<Position>(separator.size());
  }
  return parts;
}

Text joinTexts(const std::vector<Text>& parts, const Text& separator) {
  Text joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

}  // namespace quelvo
