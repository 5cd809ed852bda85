#include "text/find.h"

#include <cstring>
#include <limits>

#include "text/ascii.h"
#include "text/literals.h"
#include "text/replace.h"
#include "text/split.h"

namespace quelvo {
namespace {

// The 0-based offset where a scan that begins at a 1-based position starts, or size when the
// position lies beyond the text.
std::size_t scanStart(const Text& text, Position start) {
  if (start < 1) start = 1;
  auto offset = static_cast<std::size_t>(start - 1);
  return offset < text.size() ? offset : text.size();
}

// The step from a character to the next one, kept inside the text.
std::size_t characterLength(const Text& text, std::size_t offset) {
  return isLeadByte(text.byteAt(offset)) && offset + 1 < text.size() ? 2 : 1;
}

Text withQuotes(const Text& marker) { return replaceText(marker, kQuoteMarker, Text("\"")); }

}  // namespace

Position findText(const Text& text, const Text& sought, Position start, bool ignoreCase) {
  if (sought.empty()) return kNotFound;
  const std::size_t size = text.size();
  const std::size_t length = sought.size();
  for (std::size_t i = scanStart(text, start); i < size && size - i >= length;) {
    if (ascii::equalBytes(text.data() + i, sought.data(), length, ignoreCase)) {
      return static_cast<Position>(i + 1);
    }
    if (isLeadByte(text.byteAt(i))) {
      if (i + 1 >= size) break;  // A lead byte with nothing after it ends the text.
      i += 2;
    } else {
      i += 1;
    }
  }
  return kNotFound;
}

Position findNoCase(const Text& text, const Text& sought, Position start) {
  if (text.empty() || sought.empty()) return kNotFound;
  if (start < 1) start = 1;
  if (start > static_cast<Position>(text.size())) return kNotFound;
  const std::size_t length = sought.size();
  for (std::size_t i = static_cast<std::size_t>(start - 1); text.size() - i >= length; ++i) {
    if (ascii::equalBytes(text.data() + i, sought.data(), length, true)) {
      return static_cast<Position>(i + 1);
    }
  }
  return kNotFound;
}

Text textBetween(const Text& text, const Text& left, const Text& right, Position start,
                 bool ignoreCase) {
  const Text leftMarker = withQuotes(left);
  const Text rightMarker = withQuotes(right);
  const Position i = findText(text, leftMarker, start, ignoreCase);
  if (i == kNotFound) return Text();
  const Position p = i + static_cast<Position>(leftMarker.size());
  const Position j = findText(text, rightMarker, p, ignoreCase);
  if (j == kNotFound) return Text();
  return Text(text.view().substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(j - p)));
}

Text textAfterLast(const Text& text, const Text& marker, Position start, bool ignoreCase) {
  if (marker.empty()) return Text();
  Position found = kNotFound;
  if (start < 0) {
    // The most negative position has no positive counterpart; it lies beyond any text.
    if (start != std::numeric_limits<Position>::min()) {
      found = findText(text, marker, -start, ignoreCase);
    }
  } else {
    if (start == 0) start = 1;
    const Position limit = static_cast<Position>(text.size()) - start + 1;
    for (std::size_t i = 0; i < text.size() && static_cast<Position>(i + 1) <= limit;
         i += characterLength(text, i)) {
      if (text.size() - i >= marker.size() &&
          ascii::equalBytes(text.data() + i, marker.data(), marker.size(), ignoreCase)) {
        found = static_cast<Position>(i + 1);
      }
    }
  }
  if (found == kNotFound) return Text();
  return Text(text.view().substr(static_cast<std::size_t>(found - 1) + marker.size()));
}

Text findHeaderValue(const Text& headerText, const Text& name) {
  // Every line begins with the empty name, so that takes the first line.
  for (const Text& line : splitText(headerText, Text("\r\n"))) {
    if (line.view().starts_with(name.view())) return textAfterLast(line, name + ": ");
  }
  return Text();
}

}  // namespace quelvo
