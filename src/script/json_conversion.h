#pragma once

// Texts crossing between the system (GBK) and the document's values (UTF-8).

#include <string>
#include <string_view>

#include "text/text.h"

namespace quelvo::json {

// U+2400 in UTF-8: what a backslash becomes inside a string that setValue stored.
inline constexpr std::string_view kBackslashStandIn = "\xE2\x90\x80";

// A text as UTF-8.
std::string toUtf8(const Text& text);

// A UTF-8 string as system text; like every text handed out, it ends at its first zero character.
Text toText(std::string_view utf8);

// What a read of the document hands out: each U+2400 turned back into a backslash, then the
// conversion to system text.
Text readOut(std::string_view utf8);

// A value for setValue to store as a string: each backslash kept as U+2400.
std::string withBackslashStandIns(const Text& text);

}  // namespace quelvo::json
