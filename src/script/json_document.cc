#include "script/json_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/encoding.h"

namespace quelvo {

using Json = nlohmann::ordered_json;

namespace {

// U+2400 in UTF-8: what a backslash becomes inside a string that setValue stored.
constexpr std::string_view kBackslashStandIn = "\xE2\x90\x80";
constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();

// ---------------------------------------------------------------------------------------------
// Texts in and out.

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// How many bytes the GBK character at p takes: two for a lead byte with a trail byte after it,
// one otherwise. This is how the code-page conversion steps through a text, so cutting a text
// between such characters changes nothing in what it converts to.
std::size_t gbkCharLength(const unsigned char* p, std::size_t left) {
  if (left >= 2 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
    return 2;
  }
  return 1;
}

// A text as UTF-8. JSON answers are mostly ASCII, which is the same in both, so only the runs of
// other characters go through the code-page conversion: all of them in one call, each followed
// by a line feed (which none of them can contain or convert to), and the result is spliced back
// between the ASCII runs.
std::string toUtf8(const Text& text) {
  const std::string_view bytes = text.view();
  if (isAscii(bytes)) return text.str();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end) of the non-ASCII runs
  std::string pieces;
  for (std::size_t i = 0; i < bytes.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < bytes.size() && p[i] >= 0x80) i += gbkCharLength(p + i, bytes.size() - i);
    runs.emplace_back(begin, i);
    pieces.append(bytes, begin, i - begin);
    pieces += '\n';
  }
  const std::string converted = textToUtf8(Text(std::move(pieces)));
  std::string out;
  out.reserve(bytes.size() + converted.size());
  std::size_t from = 0;
  std::size_t convertedFrom = 0;
  for (const auto& [begin, end] : runs) {
    out.append(bytes, from, begin - from);
    const std::size_t lineEnd = converted.find('\n', convertedFrom);
    if (lineEnd == std::string::npos) return textToUtf8(text);  // cannot happen; stay correct
    out.append(converted, convertedFrom, lineEnd - convertedFrom);
    convertedFrom = lineEnd + 1;
    from = end;
  }
  out.append(bytes, from);
  return out;
}

// A UTF-8 string as system text, unchanged otherwise; like every text handed out, it ends at its
// first zero character.
Text toText(std::string utf8) {
  if (!isAscii(utf8)) return utf8ToText(utf8);
  const std::size_t zero = utf8.find('\0');
  if (zero != std::string::npos) utf8.resize(zero);
  return Text(std::move(utf8));
}

// What a read of the document hands out: each U+2400 turned back into a backslash, then the
// conversion to system text.
Text readOut(std::string utf8) {
  std::size_t at = utf8.find(kBackslashStandIn);
  if (at != std::string::npos) {
    std::string restored;
    restored.reserve(utf8.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = utf8.find(kBackslashStandIn, from)) {
      restored.append(utf8, from, at - from);
      restored += '\\';
      from = at + kBackslashStandIn.size();
    }
    restored.append(utf8, from);
    utf8 = std::move(restored);
  }
  return toText(std::move(utf8));
}

// ---------------------------------------------------------------------------------------------
// Parsing, with a bound on nesting.

// Builds the value from the parser's events, as the library's own builder does, and refuses
// objects and arrays nested deeper than the limit so that no later walk over the value can run
// out of stack.
class BoundedBuilder {
 public:
  BoundedBuilder(Json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)); }
  bool string(Json::string_t& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& name) {
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  Json* put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool open(Json&& container) {
    if (static_cast<int>(open_.size()) >= maxDepth_) return false;
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  int maxDepth_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

// Exactly the JSON grammar, one value with nothing but white space around it. A number beyond
// the range of a double makes the text invalid, as the library's parser has it.
std::optional<Json> parseJson(const std::string& utf8, int maxDepth) {
  Json value;
  BoundedBuilder builder(value, maxDepth);
  if (!Json::sax_parse(utf8, &builder, Json::input_format_t::json, true, false)) {
    return std::nullopt;
  }
  return value;
}

std::optional<Json> parseJson(const Text& text, int maxDepth) {
  return parseJson(toUtf8(text), maxDepth);
}

// ---------------------------------------------------------------------------------------------
// Paths.

struct Step {
  bool index = false;               // written "[digits]"
  std::string name;                 // the member name; for an index, its digits
  std::uint64_t number = kNoIndex;  // the element an index step names
};
using Steps = std::vector<Step>;

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

Step indexStep(std::uint64_t number, std::string digits) {
  Step step;
  step.index = true;
  step.number = number;
  step.name = std::move(digits);
  return step;
}

Step indexStep(int index) {
  if (index < 0) return indexStep(kNoIndex, std::to_string(index));
  return indexStep(static_cast<std::uint64_t>(index), std::to_string(index));
}

class PathParser {
 public:
  explicit PathParser(std::string_view path) : path_(path) {}

  // The steps of the whole path, which begins with a bare member name when leadingName is set.
  std::optional<Steps> parse(bool leadingName) {
    Steps steps;
    if (leadingName && !readName(steps)) return std::nullopt;
    while (pos_ < path_.size()) {
      const char c = path_[pos_++];
      bool ok = false;
      if (c == '.') {
        ok = readName(steps);
      } else if (c == '[') {
        ok = readBracket(steps);
      }
      if (!ok) return std::nullopt;
    }
    return steps;
  }

 private:
  bool readName(Steps& steps) {
    const std::size_t start = pos_;
    if (pos_ >= path_.size() || !isNameStart(path_[pos_])) return false;
    while (pos_ < path_.size() && isNameChar(path_[pos_])) ++pos_;
    Step step;
    step.name = std::string(path_.substr(start, pos_ - start));
    steps.push_back(std::move(step));
    return true;
  }

  bool readBracket(Steps& steps) {
    if (pos_ >= path_.size()) return false;
    const char first = path_[pos_];
    if (first == '\'' || first == '"') {
      ++pos_;
      Step step;
      if (!readQuoted(first, step.name)) return false;
      steps.push_back(std::move(step));
    } else if (isDigit(first)) {
      const std::size_t start = pos_;
      while (pos_ < path_.size() && isDigit(path_[pos_])) ++pos_;
      std::string_view digits = path_.substr(start, pos_ - start);
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      std::uint64_t number = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (error != std::errc() || end != digits.data() + digits.size()) number = kNoIndex;
      steps.push_back(indexStep(number, std::string(digits)));
    } else {
      return false;
    }
    return pos_ < path_.size() && path_[pos_++] == ']';
  }

  // A quoted name up to its closing quote, with the escapes a script string literal has.
  bool readQuoted(char quote, std::string& out) {
    while (pos_ < path_.size()) {
      const char c = path_[pos_++];
      if (c == quote) return true;
      if (c == '\n' || c == '\r') return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= path_.size()) return false;
      const char e = path_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '0':
          out += '\0';
          break;
        case 'x':
        case 'u': {
          const std::size_t length = e == 'x' ? 2 : 4;
          if (pos_ + length > path_.size()) return false;
          unsigned code = 0;
          for (std::size_t i = 0; i < length; ++i) {
            const int digit = hexValue(path_[pos_ + i]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          // A surrogate on its own names no member that a JSON text can hold.
          if (code >= 0xD800 && code <= 0xDFFF) return false;
          pos_ += length;
          appendUtf8(out, code);
          break;
        }
        default:
          out += e;
          break;
      }
    }
    return false;
  }

  std::string_view path_;
  std::size_t pos_ = 0;
};

// The element a step names in an array: an index step, or a name that is a canonical index.
bool elementIndex(const Step& step, std::uint64_t& index) {
  if (step.index) {
    index = step.number;
    return index != kNoIndex;
  }
  const std::string& name = step.name;
  if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), isDigit) ||
      (name.size() > 1 && name[0] == '0')) {
    return false;
  }
  index = std::stoull(name);
  return index < 4294967295ULL;
}

// The member or element a step names; none when the value has no such member, or is a string, a
// number or a boolean, which have no members here.
const Json* child(const Json& parent, const Step& step) {
  if (parent.is_object()) {
    const auto found = parent.find(step.name);
    return found == parent.end() ? nullptr : &*found;
  }
  std::uint64_t index = 0;
  if (parent.is_array() && elementIndex(step, index) && index < parent.size()) {
    return &parent[static_cast<std::size_t>(index)];
  }
  return nullptr;
}

enum class Reach {
  kValue,    // the path leads to a value (possibly null)
  kAbsent,   // the last step names nothing in an existing value
  kNowhere,  // a step before the last met an absent or null value
};

struct Found {
  Reach reach;
  const Json* value;
};

Found follow(const Json& root, const Steps& steps, std::size_t count) {
  const Json* current = &root;
  for (std::size_t i = 0; i < count; ++i) {
    if (current == nullptr || current->is_null()) return {Reach::kNowhere, nullptr};
    current = child(*current, steps[i]);
  }
  return current ? Found{Reach::kValue, current} : Found{Reach::kAbsent, nullptr};
}

Found follow(const Json& root, const Steps& steps) { return follow(root, steps, steps.size()); }

bool leadsToValue(const Found& found) {
  return found.reach == Reach::kValue && !found.value->is_null();
}

// The steps of a path from the root, none when the path does not parse. A path that begins with
// the root's own name is taken as rooted only when, read that way, it leads to a value that is
// not null; otherwise its first name is a member of the root like any other.
struct Resolved {
  std::optional<Steps> steps;
  bool rooted = false;
};

Resolved resolve(const Json& root, const Text& path) {
  const std::string utf8 = toUtf8(path);
  const std::string_view rootName = JsonDocument::kRootName;
  if (utf8.starts_with(rootName)) {
    const std::string_view rest = std::string_view(utf8).substr(rootName.size());
    if (rest.empty() || rest.front() == '.' || rest.front() == '[') {
      std::optional<Steps> steps = PathParser(rest).parse(false);
      if (steps && leadsToValue(follow(root, *steps))) return {std::move(steps), true};
    }
  }
  if (utf8.empty()) return {Steps(), false};
  return {PathParser(utf8).parse(utf8.front() != '['), false};
}

std::optional<Steps> stepsOf(const Json& root, const Text& path) {
  return resolve(root, path).steps;
}

Found find(const Json& root, const Text& path) {
  const std::optional<Steps> steps = stepsOf(root, path);
  if (!steps) return {Reach::kNowhere, nullptr};
  return follow(root, *steps);
}

// Stores the value where the steps lead. The value before the last step must exist and not be
// null: an object gets the member, an array the element (a gap up to it fills with null).
bool store(Json& root, const Steps& steps, Json value) {
  if (steps.empty()) {
    root = std::move(value);
    return true;
  }
  const Found parentFound = follow(root, steps, steps.size() - 1);
  if (!leadsToValue(parentFound)) return false;
  Json& parent = const_cast<Json&>(*parentFound.value);
  const Step& last = steps.back();
  if (parent.is_object()) {
    parent[last.name] = std::move(value);
    return true;
  }
  std::uint64_t index = 0;
  if (!parent.is_array() || !elementIndex(last, index)) return false;
  if (index < parent.size()) {
    parent[static_cast<std::size_t>(index)] = std::move(value);
    return true;
  }
  if (index - parent.size() > static_cast<std::uint64_t>(JsonDocument::kMaxArrayGap)) return false;
  while (parent.size() < index) parent.push_back(Json(nullptr));
  parent.push_back(std::move(value));
  return true;
}

// How deeply a value stored where the steps lead may nest.
int depthLeft(const Steps& steps, std::size_t extra = 0) {
  return JsonDocument::kMaxDepth -
         static_cast<int>(std::min<std::size_t>(steps.size() + extra, JsonDocument::kMaxDepth));
}

// Merges the source into the target. An array target gets the elements of an array source
// appended. An object target takes, for each member of the source (each element of an array
// source, named by its index), the source's value where its own member is absent, null, a
// string, a boolean or a number, and merges into its own member where that is an object or an
// array. An object or array target meeting any other source stays as it is; a target of any
// other kind is replaced by the source.
void extend(Json& target, const Json& source) {
  if (target.is_array()) {
    if (source.is_array()) {
      for (const Json& element : source) target.push_back(element);
    }
    return;
  }
  if (!target.is_object()) {
    target = source;
    return;
  }
  const auto mergeMember = [&target](const std::string& name, const Json& value) {
    const auto found = target.find(name);
    if (found == target.end() || !found->is_structured()) {
      target[name] = value;
    } else {
      extend(*found, value);
    }
  };
  if (source.is_object()) {
    for (const auto& [name, value] : source.items()) mergeMember(name, value);
  } else if (source.is_array()) {
    for (std::size_t i = 0; i < source.size(); ++i) mergeMember(std::to_string(i), source[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Texts of values.

double numberOf(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return value.get<double>();
}

// ECMAScript's Number::toString: the shortest digits that read back as the same double, laid out
// in plain notation from 1e-6 up to below 1e21 and in exponent notation outside.
void appendNumber(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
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
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
}

// The text a script gets from converting the value to a string.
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
        appendPlainText(out, element);  // null elements add nothing
      }
      break;
    }
    default:
      break;
  }
}

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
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

// The compact JSON text of the value, as JSON.stringify writes it.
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

Text jsonTextOf(const Found& found) {
  if (found.reach != Reach::kValue) return Text();
  std::string out;
  appendJson(out, *found.value);
  return readOut(std::move(out));
}

Text plainTextOf(const Found& found) {
  if (found.reach != Reach::kValue) return Text();
  std::string out;
  appendPlainText(out, *found.value);
  return readOut(std::move(out));
}

// A string that is a decimal number, with white space around it allowed.
double numberInString(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::size_t digitAt = !text.empty() && text.front() == '-' ? 1 : 0;
  if (digitAt >= text.size() || !(isDigit(text[digitAt]) || text[digitAt] == '.')) return 0;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return number;
}

}  // namespace

struct JsonDocument::Value {
  Json json;

  // The document behind a handle; a handle left empty by a move reads as null.
  static const Json& of(const std::shared_ptr<Value>& value) {
    static const Json kNull;
    return value ? value->json : kNull;
  }
};

// ---------------------------------------------------------------------------------------------

JsonDocument::JsonDocument() : value_(std::make_shared<Value>(Value{Json::object()})) {}

JsonDocument::~JsonDocument() = default;

bool JsonDocument::load(const Text& json) {
  try {
    auto fresh = std::make_shared<Value>();
    value_ = fresh;
    std::optional<Json> parsed = parseJson(json, kMaxDepth);
    if (!parsed || parsed->is_null()) return false;
    fresh->json = std::move(*parsed);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::clear() {
  try {
    if (!value_) value_ = std::make_shared<Value>();
    value_->json = Json::object();
    return true;
  } catch (...) {
    return false;
  }
}

Text JsonDocument::toJsonText() const {
  try {
    return jsonTextOf({Reach::kValue, &Value::of(value_)});
  } catch (...) {
    return Text();
  }
}

bool JsonDocument::setValue(const Text& path, const Text& value, bool asJson) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    const std::optional<Steps> steps = stepsOf(root, path);
    if (!steps) return false;
    if (!asJson) {
      std::string utf8 = toUtf8(value);
      std::string stored;
      stored.reserve(utf8.size());
      for (char c : utf8) {
        if (c == '\\') {
          stored += kBackslashStandIn;
        } else {
          stored += c;
        }
      }
      return store(root, *steps, Json(std::move(stored)));
    }
    const Found found = follow(root, *steps);
    if (leadsToValue(found)) {
      const std::optional<Json> source =
          parseJson(value.empty() ? Text("{}") : value, depthLeft(*steps));
      if (!source) return false;
      extend(const_cast<Json&>(*found.value), *source);
      return true;
    }
    std::optional<Json> source = parseJson(value, depthLeft(*steps));
    return source && store(root, *steps, std::move(*source));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setExpression(const Text& path, const Text& expression) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = stepsOf(value_->json, path);
    if (!steps) return false;
    std::optional<Json> value = parseJson(expression, depthLeft(*steps));
    return value && store(value_->json, *steps, std::move(*value));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::resolvePath(Text& path) const {
  try {
    const Json& root = Value::of(value_);
    const Resolved resolved = resolve(root, path);
    if (!resolved.rooted) {
      const Text rootName(kRootName);
      if (path.empty()) {
        path = rootName;
      } else if (path.view().front() == '[') {
        path = rootName + path;
      } else {
        path = rootName + "." + path;
      }
    }
    return resolved.steps && leadsToValue(follow(root, *resolved.steps));
  } catch (...) {
    return false;
  }
}

int JsonDocument::valueType(const Text& path) const {
  try {
    const Found found = find(Value::of(value_), path);
    if (found.reach == Reach::kNowhere) return kJsonUnresolved;
    if (found.reach == Reach::kAbsent) return kJsonNull;
    switch (found.value->type()) {
      case Json::value_t::string:
        return kJsonString;
      case Json::value_t::array:
        return kJsonArray;
      case Json::value_t::object:
        return kJsonObject;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        return kJsonNumber;
      case Json::value_t::boolean:
        return kJsonBoolean;
      case Json::value_t::null:
        return kJsonNull;
      default:
        return kJsonUnresolved;
    }
  } catch (...) {
    return kJsonUnresolved;
  }
}

Text JsonDocument::getText(const Text& path, bool asJson) const {
  try {
    const Found found = find(Value::of(value_), path);
    return asJson ? jsonTextOf(found) : plainTextOf(found);
  } catch (...) {
    return Text();
  }
}

int JsonDocument::memberNames(std::vector<Text>& names, const Text& path) const {
  names.clear();
  try {
    const Found found = find(Value::of(value_), path);
    if (found.reach != Reach::kValue || !found.value->is_object()) return 0;
    for (const auto& [name, member] : found.value->items()) names.push_back(toText(name));
    return static_cast<int>(names.size());
  } catch (...) {
    names.clear();
    return 0;
  }
}

int JsonDocument::arrayCount(const Text& path) const {
  try {
    const Found found = find(Value::of(value_), path);
    if (found.reach != Reach::kValue || !found.value->is_array()) return 0;
    return static_cast<int>(
        std::min<std::size_t>(found.value->size(), std::numeric_limits<int>::max()));
  } catch (...) {
    return 0;
  }
}

JsonDocument JsonDocument::getObject(const Text& path) const {
  JsonDocument copy;
  try {
    copy.value_->json = Json();
    const Found found = find(Value::of(value_), path);
    if (found.reach == Reach::kValue) copy.value_->json = *found.value;
  } catch (...) {
    if (copy.value_) copy.value_->json = Json();
  }
  return copy;
}

bool JsonDocument::appendToArray(const Text& value, const Text& path, bool raw) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    const std::optional<Steps> steps = stepsOf(root, path);
    if (!steps) return false;
    std::optional<Json> element =
        raw ? parseJson(value, depthLeft(*steps, 1)) : std::optional<Json>(Json(toUtf8(value)));
    if (!element) return false;
    const Found found = follow(root, *steps);
    if (found.reach == Reach::kValue && found.value->is_array()) {
      const_cast<Json&>(*found.value).push_back(std::move(*element));
      return true;
    }
    Json array = Json::array();
    array.push_back(std::move(*element));
    return store(root, *steps, std::move(array));
  } catch (...) {
    return false;
  }
}

JsonDocument JsonDocument::getArrayObject(int index, const Text& path) const {
  JsonDocument copy;
  try {
    copy.value_->json = Json();
    const Json& root = Value::of(value_);
    std::optional<Steps> steps = stepsOf(root, path);
    if (!steps) return copy;
    steps->push_back(indexStep(index));
    const Found found = follow(root, *steps);
    if (found.reach == Reach::kValue) copy.value_->json = *found.value;
  } catch (...) {
    if (copy.value_) copy.value_->json = Json();
  }
  return copy;
}

Text JsonDocument::getArrayText(int index, const Text& path, bool asJson) const {
  try {
    const Json& root = Value::of(value_);
    std::optional<Steps> steps = stepsOf(root, path);
    if (!steps) return Text();
    steps->push_back(indexStep(index));
    const Found found = follow(root, *steps);
    if (asJson) return jsonTextOf(found);
    if (found.reach != Reach::kValue || !found.value->is_string()) return Text();
    return plainTextOf(found);
  } catch (...) {
    return Text();
  }
}

bool JsonDocument::setArrayItem(int index, const Text& path, const Text& value, bool raw) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    std::optional<Steps> steps = stepsOf(root, path);
    if (!steps) return false;
    steps->push_back(indexStep(index));
    std::optional<Json> item =
        raw ? parseJson(value, depthLeft(*steps)) : std::optional<Json>(Json(toUtf8(value)));
    return item && store(root, *steps, std::move(*item));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::removeArrayItem(int index, const Text& path) {
  try {
    if (!value_) return false;
    const Found found = find(value_->json, path);
    if (found.reach != Reach::kValue || !found.value->is_array()) return false;
    Json& array = const_cast<Json&>(*found.value);
    const auto size = static_cast<std::int64_t>(array.size());
    const std::int64_t at = index < 0 ? size + index : index;
    if (at < 0 || at >= size) return false;
    array.erase(static_cast<std::size_t>(at));
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::deleteMember(const Text& path) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    const std::optional<Steps> steps = stepsOf(root, path);
    if (!steps || steps->empty()) return false;
    const Found parentFound = follow(root, *steps, steps->size() - 1);
    if (!leadsToValue(parentFound)) return false;
    Json& parent = const_cast<Json&>(*parentFound.value);
    std::uint64_t index = 0;
    if (parent.is_object()) {
      parent.erase(steps->back().name);
    } else if (parent.is_array() && elementIndex(steps->back(), index) && index < parent.size()) {
      parent[static_cast<std::size_t>(index)] = Json(nullptr);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setNumber(const Text& path, double value) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = stepsOf(value_->json, path);
    return steps && store(value_->json, *steps, Json(value));
  } catch (...) {
    return false;
  }
}

double JsonDocument::getNumber(const Text& path) const {
  try {
    const Found found = find(Value::of(value_), path);
    if (found.reach != Reach::kValue) return 0;
    const Json& value = *found.value;
    if (value.is_number()) return numberOf(value);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return numberInString(value.get_ref<const std::string&>());
    return 0;
  } catch (...) {
    return 0;
  }
}

Text JsonDocument::getJsonText(const Text& path) const {
  try {
    return jsonTextOf(find(Value::of(value_), path));
  } catch (...) {
    return Text();
  }
}

}  // namespace quelvo
