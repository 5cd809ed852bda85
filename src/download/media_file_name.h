#pragma once

// From an item's title to the name of the file that holds its media.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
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
// - A name longer than the rules allow (kMaxFileNameBytes on Linux) is cut at a character
//   boundary, the extension kept.
// - Under the Windows rules a title that would name a device (CON, NUL, COM1, "lpt1.x" and the
//   like) gets a "_" in front, and the name never ends with a dot or a space.
std::string mediaFileName(const Text& title, std::string_view extension, std::string_view fallback,
                          platform::FileNameRules rules = platform::nativeFileNameRules());

// The name under which the copy with this number is saved when the name itself is taken by other
// content: "title (2).mp4", "title (3).mp4"... The first copy is the name itself. The part before
// the extension is cut at a character boundary so that the whole still fits the rules.
std::string numberedFileName(std::string_view name, int number,
                             platform::FileNameRules rules = platform::nativeFileNameRules());

// The length of a UTF-8 name in the units the rules count: bytes on Linux, UTF-16 units on
// Windows. A name fits when this is at most platform::kMaxFileNameLength.
std::size_t fileNameLength(std::string_view utf8, platform::FileNameRules rules);

}  // namespace quelvo
