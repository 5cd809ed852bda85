#pragma once

// Where the window's UTF-16 meets the system's GBK texts, and the clipboard's text.

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace quelvo {

// A text as the window shows it, and a window's text as a text (characters that GBK lacks
// become "?"). Both go through code page 936 whatever the system's own code page is.
std::wstring textToWide(const Text& text);
Text wideToText(std::wstring_view wide);

// The clipboard's text, or the empty text when the clipboard holds none (a picture, files). The
// Unicode form is read first, so that a copy made under any code page arrives whole; the ANSI form
// is taken as it is only when there is no Unicode form.
// Another program may hold the clipboard open for a moment, or an owner that hands its data over
// only on request (as the bridge to the X clipboard under Wine) may fail to; the read is then
// tried again for up to about half a second. A clipboard that could not be read gives nothing:
// it is not an empty clipboard, and what the window shows stays as it is.
[[nodiscard]] std::optional<Text> readClipboardText();

}  // namespace quelvo
