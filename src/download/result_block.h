#pragma once

// The result block: how a resolved item travels from a resolver, through the edit box, to the
// download. The box is the only hand-over, so the block is read back from whatever text the box
// holds, by label.

#include "text/text.h"

namespace quelvo {

// "\r\n◎标题：" title "\r\n\r\n◎视频：" video "\r\n\r\n◎音乐：" music "\r\n".
Text makeResultBlock(const Text& title, const Text& videoAddress, const Text& musicAddress);

// The same without the music line: "\r\n◎标题：" title "\r\n\r\n◎视频：" video "\r\n\r\n".
Text makeXiguaResultBlock(const Text& title, const Text& videoAddress);

// Each field is the text after the first occurrence of its label up to the next CR LF; a missing
// label gives an empty field.
Text readTitle(const Text& boxText);
Text readVideoAddress(const Text& boxText);
Text readMusicAddress(const Text& boxText);

}  // namespace quelvo
