#pragma once

// The texts a script engine makes of values: a number's text, a value converted to a string, and
// JSON.stringify's compact JSON text.

#include <string>
#include <string_view>

#include "script/json_value.h"

namespace quelvo::json {

// Any number of the value as a double.
double numberOf(const Json& value);

// ECMAScript's Number::toString: the shortest digits that read back as the same double, laid out
// in plain notation from 1e-6 up to below 1e21 and in exponent notation outside; "NaN",
// "Infinity" and "-Infinity" for the values that have no digits.
void appendNumber(std::string& out, double number);

// The text a script gets from converting the value to a string: a string as itself, "true" or
// "false", "[object Object]", an array as its elements' texts joined with commas (null elements
// add nothing), nothing for null.
void appendPlainText(std::string& out, const Json& value);

// The compact JSON text of the value, as JSON.stringify writes it (non-finite numbers as null).
void appendJson(std::string& out, const Json& value);

// A string that is a decimal number, with white space around it allowed; 0 for anything else.
double numberInString(std::string_view text);

}  // namespace quelvo::json
