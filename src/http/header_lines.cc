/*
 * Cuts and checks single header values at CR, LF or NUL, and splits a CR LF separated header text
 * into its non-empty lines.
 */
#include "http/header_lines.h"

#include <string_view>

#include "text/split.h"

namespace quelvo {
namespace {

// The explicit length 3 is needed: built from the literal alone, the view would end at the NUL and
// leave it out of the set.
constexpr std::string_view kBreaks("\r\n\0", 3);

}  // namespace

Text cutAtLineBreak(const Text& text) {
  return Text(text.view().substr(0, text.view().find_first_of(kBreaks)));
}

bool hasLineBreak(const Text& text) {
  return text.view().find_first_of(kBreaks) != std::string_view::npos;
}

std::vector<std::string> headerLinesOf(const Text& headerText) {
  std::vector<std::string> lines;
  for (const Text& line : splitText(headerText, Text("\r\n"))) {
    // Empty pieces from a doubled or trailing CR LF are dropped.
    if (!line.empty()) lines.push_back(line.str());
  }
  return lines;
}

}  // namespace quelvo
