#pragma once

// From an item's title to the name of the file that holds its media.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace quelvo {

// The longest file name the file systems here accept, in bytes of UTF-8.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The title without what a file name cannot hold, character by character: every "@抖音小助手",
// "?", "\", "/", ":", "*", "<", ">" and "|" (in this order, ASCII letters compared without regard
// to case), then every control character (bytes below 0x20 and 0x7F) and every double quote.
// The second byte of a two-byte character is never taken for one of these.
Text cleanTitle(const Text& title);

// The file name, in UTF-8, under which the media of an item with this title is saved: the cleaned
// title followed by the extension (".mp4", ".mp3").
// - Leading dots are dropped, so that the file is neither hidden nor named "." or "..".
// - When nothing is left of the title, the fallback ("video", "music") stands in for it, so that
//   the name is never a bare extension.
// - A name longer than kMaxFileNameBytes with its extension is cut at a character boundary.
std::string mediaFileName(const Text& title, std::string_view extension, std::string_view fallback);

}  // namespace quelvo
