/*
 * Builds result blocks by joining labels, values and CR LF pairs, and reads each field back by its
 * label, so reading depends on every value ending in CR LF.
 */
#include "download/result_block.h"

#include "text/find.h"
#include "text/literals.h"

namespace quelvo {
namespace {

const Text kLineBreak("\r\n");

// The value runs to the first CR LF after the label, so a value holding one is cut there.
Text readField(const Text& boxText, const Text& label) {
  return textBetween(boxText, label, kLineBreak);
}

}  // namespace

Text makeResultBlock(const Text& title, const Text& videoAddress, const Text& musicAddress) {
  return kLineBreak + kTitleLabel + title + kLineBreak + kLineBreak + kVideoLabel + videoAddress +
         kLineBreak + kLineBreak + kMusicLabel + musicAddress + kLineBreak;
}

// Ends with two CR LF pairs where a full block has its music line.
Text makeXiguaResultBlock(const Text& title, const Text& videoAddress) {
  return kLineBreak + kTitleLabel + title + kLineBreak + kLineBreak + kVideoLabel + videoAddress +
         kLineBreak + kLineBreak;
}

Text readTitle(const Text& boxText) { return readField(boxText, kTitleLabel); }
Text readVideoAddress(const Text& boxText) { return readField(boxText, kVideoLabel); }
Text readMusicAddress(const Text& boxText) { return readField(boxText, kMusicLabel); }

}  // namespace quelvo
