#pragma once

// Where texts meet the Unicode world: the conversions at the edges of the system (the network,
// the JSON reader, the window, the file system). Inside, everything is GBK Text.

#include <string>
#include <string_view>

#include "text/text.h"

namespace quelvo {

// A fetched UTF-8 body as text: invalid sequences become U+FFFD and characters that GBK cannot
// hold become "?" (never an error, never an empty text); the text ends at the first zero.
Text utf8ToText(const Bytes& utf8);
Text utf8ToText(std::string_view utf8);

// A text as UTF-8, for the JSON reader, file names and the window.
std::string textToUtf8(const Text& text);

// A text as UTF-16LE bytes followed by a two-byte zero terminator, or without it when asked; the
// empty text gives empty bytes either way.
Bytes gbkToUtf16(const Text& text, bool withoutTerminator = false);

// UTF-16LE bytes as text, up to the first zero character.
Text utf16ToGbk(const Bytes& utf16);

// The same two conversions on UTF-16 strings, for the window's toolkit.
std::u16string textToUtf16(const Text& text);
Text utf16ToText(std::u16string_view utf16);

}  // namespace quelvo
