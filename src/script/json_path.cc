/*
 * Parses a caller's path text into steps and follows those steps through a Json value. PathParser
 * reads the text once, left to right, keeping its place in pos_. walk then moves from the root one
 * step at a time, and child picks an object member by name or an array element by index. Reach
 * reports whether the path reached a value, missed at its last step, or was cut off earlier.
 * resolve settles whether a path that opens with the root's name is rooted, before stepsOf and
 * find follow it.
 */
#include "script/json_path.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "script/json_conversion.h"
#include "script/json_document.h"
#include "text/encoding.h"

namespace quelvo::json {
namespace {

// Bytes from 0x80 up count as name characters, so a multibyte UTF-8 name after "." is read whole
// without being decoded.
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

Step indexStep(std::uint64_t number, std::string digits) {
  Step step;
  step.index = true;
  step.number = number;
  step.name = std::move(digits);
  return step;
}

class PathParser {
 public:
  explicit PathParser(std::string_view path) : path_(path) {}

  // The steps of the whole path, which begins with a bare member name when leadingName is set.
  std::optional<Steps> parse(bool leadingName) {
    Steps steps;
    // With leadingName the path must open with a bare name, as in "a.b[0]". After that each step
    // must begin with "." or "[", and any other character, such as a space, fails the whole path.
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
      // A number too large for 64 bits becomes kNoIndex, which elementIndex treats as naming no
      // element; its digits can still name an object member.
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
          // Every hex digit must be present, so "\x4" at the end of the path fails rather than
          // reading one digit.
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
          // Any other escaped character stands for itself: "\'" gives a quote and "\q" gives q.
          out += e;
          break;
      }
    }
    return false;
  }

  std::string_view path_;
  std::size_t pos_ = 0;
};

// The member or element a step names; none when the value has no such member, or is a string, a
// number or a boolean, which have no members here.
template <typename Value>
Value* child(Value& parent, const Step& step) {
  // On an object an index step looks up its digits as a name, so "[7]" finds member "7".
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

template <typename Value>
Reached<Value> walk(Value& root, const Steps& steps, std::size_t count) {
  Value* current = &root;
  for (std::size_t i = 0; i < count; ++i) {
    // A null pointer here means the previous step found nothing. Meeting an absent or null value
    // before the last step gives kNowhere, while a miss on the last step falls through to kAbsent
    // below. With count 0 the root itself is kValue.
    if (current == nullptr || current->is_null()) return {Reach::kNowhere, nullptr};
    current = child(*current, steps[i]);
  }
  return current ? Reached<Value>{Reach::kValue, current} : Reached<Value>{Reach::kAbsent, nullptr};
}

}  // namespace

Step indexStep(int index) {
  // A negative index keeps its text, so "-1" can still name an object member, but it never names
  // an element.
  if (index < 0) return indexStep(kNoIndex, std::to_string(index));
  return indexStep(static_cast<std::uint64_t>(index), std::to_string(index));
}

bool elementIndex(const Step& step, std::uint64_t& index) {
  if (step.index) {
    index = step.number;
    return index != kNoIndex;
  }
  const std::string& name = step.name;
  // A name step counts as an index only in canonical form: "0", or at most ten digits without a
  // leading zero. So "01" and "" stay plain names.
  if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), isDigit) ||
      (name.size() > 1 && name[0] == '0')) {
    return false;
  }
  index = std::stoull(name);
  // Ten digits can still pass the limit: "4294967295" is refused, while "4294967294" is accepted.
  return index < 4294967295ULL;
}

Found follow(const Json& root, const Steps& steps, std::size_t count) {
  return walk(root, steps, count);
}

Found follow(const Json& root, const Steps& steps) { return walk(root, steps, steps.size()); }

FoundForWrite followForWrite(Json& root, const Steps& steps, std::size_t count) {
  return walk(root, steps, count);
}

bool leadsToValue(const Found& found) {
  return found.reach == Reach::kValue && !found.value->is_null();
}

bool leadsToValue(const FoundForWrite& found) {
  return found.reach == Reach::kValue && !found.value->is_null();
}

Resolved resolve(const Json& root, const Text& path) {
  const std::string utf8 = toUtf8(path);
  const std::string_view rootName = JsonDocument::kRootName;
  // A path that opens with the root's name, followed by its end, "." or "[", is tried as rooted
  // first. If it fails to parse, or leads to nothing or to null, it is read again below from the
  // start as ordinary steps.
  if (utf8.starts_with(rootName)) {
    const std::string_view rest = std::string_view(utf8).substr(rootName.size());
    if (rest.empty() || rest.front() == '.' || rest.front() == '[') {
      std::optional<Steps> steps = PathParser(rest).parse(false);
      if (steps && leadsToValue(follow(root, *steps))) return {std::move(steps), true};
    }
  }
  // An empty path gives an empty list of steps, which follow takes as the root itself.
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

}  // namespace quelvo::json
