/*
 * Builds the texts a script engine makes of Json values: a number's text, a value's plain string
 * and compact JSON text, and it also reads a number back from a string. appendJson and
 * appendPlainText recurse over arrays and objects, and both pass numbers through numberOf to
 * appendNumber. appendJson quotes strings and member names through appendQuoted. Each function
 * appends to the caller's string, so several pieces can build one text.
 */
#include "script/json_script_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quelvo::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up, other than the quote and the backslash, are copied later in whole runs;
    // bytes from 0x80 up pass through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text, plainFrom);
  out += '"';
}

}  // namespace

double numberOf(const Json& value) {
  // Integers are converted to a double, so values beyond 2^53 may round.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return value.get<double>();
}

void appendNumber(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
  // Both zeros are written "0", since -0 == 0 and the sign test below is never reached for it.
  if (number == 0) {
    out += '0';
    return;
  }
  if (number < 0) {
    out += '-';
    number = -number;
  }
  if (std::isinf(number)) {
    out += "Infinity";
    return;
  }
  char buffer[64];
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double, e.g. 123.0 as "1.23e+02".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponentText = scientific.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // where the decimal point goes, counted from the first digit
  // For 123: digits "123", k=3 and n=3, so this case writes "123". For 1e20: k=1 and n=21, so it
  // writes "1" and twenty zeros.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    // The exponent is n-1 with an explicit sign, as in "1.5e+300" or "1e-7".
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
}

void appendPlainText(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      appendNumber(out, numberOf(value));
      break;
    case Json::value_t::object:
      out += "[object Object]";
      break;
    case Json::value_t::array: {
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        // Nested arrays flatten, so [1,[2,3],null] gives "1,2,3,".
        appendPlainText(out, element);  // null elements add nothing
      }
      break;
    }
    default:
      break;
  }
}

void appendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      appendQuoted(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double number = numberOf(value);
      if (std::isfinite(number)) {
        appendNumber(out, number);
      } else {
        // Infinities, which a parsed text can hold, and NaN are written as null.
        out += "null";
      }
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, name);
        out += ':';
        appendJson(out, member);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, element);
      }
      out += ']';
      break;
    }
    default:
      out += "null";
      break;
  }
}

double numberInString(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // from_chars takes no leading "+", so it is dropped here. The check below then requires a digit
  // or "." after an optional "-", which turns words such as "inf" and "nan" into 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::size_t digitAt = !text.empty() && text.front() == '-' ? 1 : 0;
  if (digitAt >= text.size() || !(isDigit(text[digitAt]) || text[digitAt] == '.')) return 0;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Any text left unread, as in "12px", gives 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return number;
}

}  // namespace quelvo::json
