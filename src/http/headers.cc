/*
 * Maps method indexes to verbs and rewrites header texts. normaliseHeaderText capitalises names
 * word by word, headerName and headerValue split a line at its first colon, and
 * completeDefaultHeaders appends the defaults the text lacks. Positions from findText are 1-based,
 * so colon - 1 is the colon's zero-based offset.
 */
#include "http/headers.h"

#include <array>
#include <string_view>

#include "text/ascii.h"
#include "text/find.h"
#include "text/split.h"
#include "text/trim.h"

namespace quelvo {
namespace {

// The order matches the HttpMethod values, which index this array directly.
constexpr std::array<std::string_view, 8> kVerbs = {"GET",     "POST",   "HEAD",  "PUT",
                                                    "OPTIONS", "DELETE", "TRACE", "CONNECT"};

const Text kLineBreak("\r\n");
const Text kColon(":");

}  // namespace

// Out-of-range indexes fall back to 0, which is GET: normaliseMethod(9) gives 0.
int normaliseMethod(int method) { return method < 0 || method > 7 ? 0 : method; }

HttpMethod methodFromIndex(int index) { return static_cast<HttpMethod>(normaliseMethod(index)); }

Text methodVerb(int method) { return methodVerb(methodFromIndex(method)); }

Text methodVerb(HttpMethod method) { return Text(kVerbs[static_cast<std::size_t>(method)]); }

Text normaliseHeaderText(const Text& headerText) {
  std::vector<Text> kept;
  for (const Text& line : splitText(headerText, kLineBreak)) {
    const Position colon = findText(line, kColon);
    if (colon == kNotFound) continue;
    std::string bytes = line.str();
    // Walk the name character by character: a "-" that is the second byte of a two-byte
    // character is no separator, and the byte after it keeps its case.
    const auto nameEnd = static_cast<std::size_t>(colon - 1);
    bool wordStart = true;
    // Example: "content-type: x" has its colon at position 13, so nameEnd is 12, and the line
    // becomes "Content-Type: x". Each letter after a "-" starts a new word.
    for (std::size_t i = 0; i < nameEnd; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      // A lead byte at the name's last position is not paired with the byte after it, which would
      // be the colon.
      if (isLeadByte(byte) && i + 1 < nameEnd) {
        ++i;
        wordStart = false;
        continue;
      }
      if (wordStart) bytes[i] = static_cast<char>(ascii::toUpper(byte));
      wordStart = bytes[i] == '-';
    }
    kept.emplace_back(std::move(bytes));
  }
  return joinTexts(kept, kLineBreak);
}

Text headerName(const Text& line) {
  const Position colon = findText(line, kColon);
  if (colon == kNotFound) return Text();
  return trimSpaces(Text(line.view().substr(0, static_cast<std::size_t>(colon - 1))));
}

Text headerValue(const Text& line) {
  const Position colon = findText(line, kColon);
  if (colon == kNotFound) return Text();
  // The substring starts just after the colon because the position is 1-based.
  return trimSpaces(Text(line.view().substr(static_cast<std::size_t>(colon))));
}

Text completeDefaultHeaders(const Text& headerText, const Text& url, int method,
                            bool withUserAgent) {
  Text result = headerText;
  auto appendUnlessPresent = [&result](std::string_view probe, const Text& line) {
    // The probe is searched, in any case, in the text as it grows. An empty header text gets a CR
    // LF before its Accept line.
    if (findText(result, Text(probe), 1, true) == kNotFound) result += kLineBreak + line;
  };
  appendUnlessPresent("Accept:", Text("Accept: */*"));
  appendUnlessPresent("Referer:", Text("Referer: ") + url);
  appendUnlessPresent("Accept-Language:", Text("Accept-Language: zh-cn"));
  if (withUserAgent) {
    appendUnlessPresent("User-Agent:",
                        Text("User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"));
  }
  // Index 1 is POST.
  if (normaliseMethod(method) == 1) {
    appendUnlessPresent("Content-Type:", Text("Content-Type: application/x-www-form-urlencoded"));
  }
  return result;
}

}  // namespace quelvo
