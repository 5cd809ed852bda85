#include "script/json_conversion.h"

#include "text/encoding.h"

namespace quelvo::json {

std::string toUtf8(const Text& text) { return textToUtf8(text); }

Text toText(std::string_view utf8) { return utf8ToText(utf8); }

Text readOut(std::string_view utf8) {
  std::size_t at = utf8.find(kBackslashStandIn);
  if (at == std::string_view::npos) return toText(utf8);
  std::string restored;
  restored.reserve(utf8.size());
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = utf8.find(kBackslashStandIn, from)) {
    restored.append(utf8, from, at - from);
    restored += '\\';
    from = at + kBackslashStandIn.size();
  }
  restored.append(utf8, from);
  return toText(restored);
}

std::string withBackslashStandIns(const Text& text) {
  const std::string utf8 = toUtf8(text);
  std::string stored;
  stored.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\\') {
      stored += kBackslashStandIn;
    } else {
      stored += c;
    }
  }
  return stored;
}

}  // namespace quelvo::json
