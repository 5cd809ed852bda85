/*
 * Replaces occurrences of one text with another, stepping over two-byte characters so that a match
 * never begins on a trail byte. replacePairs chains replaceText, and each pair works on the
 * previous pair's output.
 */
#include "text/replace.h"

#include "text/ascii.h"

namespace quelvo {

Text replaceText(const Text& text, const Text& find, const Text& replacement, Position start,
                 std::int64_t count, CaseRule caseRule) {
  if (start < 1) start = 1;
  if (text.empty() || find.empty() || count == 0 || start > static_cast<Position>(text.size())) {
    return text;
  }
  const std::string_view source = text.view();
  const std::size_t size = source.size();
  const std::size_t length = find.size();
  std::string out(source.substr(0, static_cast<std::size_t>(start - 1)));
  out.reserve(size);
  std::int64_t done = 0;
  std::size_t i = static_cast<std::size_t>(start - 1);
  while (i < size) {
    // The rest is copied as it is once it is shorter than find or a positive count is used up. A
    // negative count never ends the loop here.
    if (size - i < length || (count > 0 && done >= count)) {
      out.append(source.substr(i));
      break;
    }
    if (ascii::equalBytes(source.data() + i, find.data(), length, caseRule)) {
      out.append(replacement.view());
      i += length;
      ++done;
      continue;
    }
    // A lead byte with a byte after it is copied as a pair, so matching resumes at a character
    // boundary. For example, in the bytes 0xB0 0x41 with find "A", the 0x41 is never matched.
    const std::size_t step = isLeadByte(text.byteAt(i)) && i + 1 < size ? 2 : 1;
    out.append(source.substr(i, step));
    i += step;
  }
  return Text(std::move(out));
}

Text replacePairs(const Text& text, std::initializer_list<ReplacePair> pairs, std::int64_t count,
                  Position start, CaseRule caseRule) {
  if (start < 1) start = 1;
  Text result = text;
  for (const ReplacePair& pair : pairs) {
    result = replaceText(result, pair.find, pair.replacement, start, count, caseRule);
  }
  return result;
}

}  // namespace quelvo
