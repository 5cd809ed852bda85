#pragma once

// The edit box shows a text as lines, while the system's texts carry their own line breaks (the
// result block's CR LF pairs, a lone line feed inside a title). This keeps the two apart: what the
// box is given to show, and how its lines are turned back into a text.

#include <string>
#include <vector>

#include "text/text.h"

namespace quelvo {

// A text cut at its line breaks: CR LF, a lone LF and a lone CR each end a line. CR and LF are
// never the second byte of a GBK character, so cutting bytewise is safe.
struct BoxLines {
  std::vector<Text> lines;   // One more than breaks.
  std::vector<Text> breaks;  // The break after each line but the last, as written.

  static BoxLines split(const Text& text);
};

// What the box shows for a text: its lines as UTF-16, one box line each.
std::vector<std::u16string> boxDisplayLines(const Text& text);

// Turns the lines the box holds now back into a text, given the text last written and the lines
// the box showed for it. Lines at the start and at the end that the user has not touched keep
// their bytes and their breaks as written; the lines in between are converted from UTF-16, and
// every break among them is CR LF, the break that the Enter key makes. When nothing was touched,
// the result is the written text, byte for byte.
Text boxReadBack(const Text& written, const std::vector<std::u16string>& current);

}  // namespace quelvo
