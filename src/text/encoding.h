#pragma once

// Where texts meet the Unicode world: the conversions at the edges of the system (the network,
// the JSON reader, the window, the file system). Inside, everything is GBK Text.
//
// Every conversion here is one pass over its input through two tables of code page 936, built
// once from the platform's own conversion (see gbkTables in encoding.cc), so that a conversion
// costs no call into the platform and the same character always converts the same way.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace quelvo {

// A fetched UTF-8 body as text: invalid sequences become U+FFFD and characters that GBK cannot
// hold become "?" (never an error, never an empty text, never a character dropped); the text
// ends at the first zero.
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

// How many bytes the GBK character at position at of the text takes, the one rule every
// conversion steps through a text by: two for a lead byte (0x81 to 0xFE) followed by a byte of
// the trail range (0x40 to 0xFE, except 0x7F), one otherwise. A lead byte without a proper trail
// byte is thus one bad character of its own, and an ASCII byte after it survives. Cutting a text
// between such characters changes nothing in what it converts to.
std::size_t gbkCharLength(std::string_view text, std::size_t at);

// The GBK character at position at (gbkCharLength bytes) as a code point: U+FFFD for a byte or
// pair that code page 936 does not assign.
char32_t gbkCharAt(std::string_view text, std::size_t at);

// Appends the code point to a UTF-8 string; a surrogate or a value beyond U+10FFFF as U+FFFD.
void appendUtf8(std::string& out, char32_t code);

}  // namespace quelvo
