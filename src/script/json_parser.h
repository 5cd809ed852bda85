#pragma once

// Reading a JSON text into a value, with a bound on nesting.

#include <optional>
#include <string_view>

#include "script/json_value.h"

namespace quelvo::json {

// The value of a JSON text given in system text (GBK), read in one pass with the strings turned
// into UTF-8 on the way. Exactly the JSON grammar: one value with nothing but white space around
// it. Objects and arrays may nest at most maxDepth deep, so that no later walk over the value can
// run out of stack. Two things a service may send are taken as a script engine takes them: a
// number beyond the range of a double is an infinity (and one too small is zero), and a \u escape
// of a lone surrogate is U+FFFD. Where a name appears twice in an object, the last value counts,
// at the place of the first. None when the text is not such a value.
std::optional<Json> parseJson(std::string_view gbk, int maxDepth);

}  // namespace quelvo::json
