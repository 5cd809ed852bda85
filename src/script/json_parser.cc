#include "script/json_parser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/encoding.h"

namespace quelvo::json {
namespace {

// Bytes that go into a string as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// appendUtf8 for the code points a reader meets most, which are all below U+10000 and not
// surrogates, in one append.
void putUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (code >> 6)),
                           static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 2);
  } else if (code < 0x10000 && (code < 0xD800 || code > 0xDFFF)) {
    const char bytes[3] = {static_cast<char>(0xE0 | (code >> 12)),
                           static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 3);
  } else {
    appendUtf8(out, code);
  }
}

// From this many members on, an object finds a repeated name through an index instead of
// comparing with every member before it, so that a text of many members cannot make the reading
// quadratic.
constexpr std::size_t kIndexedMembers = 32;

// An object's members as the plain list they are stored in. The members are added here without
// the object's own lookup, since the reader finds repeated names itself.
using Members = Json::object_t::Container;

class Parser {
 public:
  Parser(std::string_view text, int maxDepth)
      : text_(text), p_(reinterpret_cast<const unsigned char*>(text.data())), maxDepth_(maxDepth) {}

  bool parseDocument(Json& out) {
    skipSpace();
    if (!parseValue(out, 0)) return false;
    skipSpace();
    return pos_ == text_.size();
  }

 private:
  void skipSpace() {
    while (pos_ < text_.size() &&
           (p_[pos_] == ' ' || p_[pos_] == '\n' || p_[pos_] == '\r' || p_[pos_] == '\t')) {
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }

  bool parseValue(Json& out, int depth) {
    if (pos_ >= text_.size()) return false;
    switch (p_[pos_]) {
      case '{':
        return parseObject(out, depth);
      case '[':
        return parseArray(out, depth);
      case '"':
        if (!parseString()) return false;
        out = Json(scratch_);
        return true;
      case 't':
        out = Json(true);
        return literal("true");
      case 'f':
        out = Json(false);
        return literal("false");
      case 'n':
        out = Json(nullptr);
        return literal("null");
      default:
        return parseNumber(out);
    }
  }

  // An object's members are gathered on a stack shared by all objects being read, and the object
  // is made at its closing brace with room for exactly its members; so are an array's elements.
  bool parseObject(Json& out, int depth) {
    if (depth >= maxDepth_) return false;
    ++pos_;
    const std::size_t base = memberStack_.size();
    std::unordered_map<std::string, std::size_t> index;  // used once the object is large
    skipSpace();
    if (pos_ < text_.size() && p_[pos_] == '}') {
      ++pos_;
      out = Json::object();
      return true;
    }
    while (true) {
      skipSpace();
      if (pos_ >= text_.size() || p_[pos_] != '"' || !parseString()) return false;
      std::string name(scratch_);
      skipSpace();
      if (pos_ >= text_.size() || p_[pos_] != ':') return false;
      ++pos_;
      skipSpace();
      Json value;
      if (!parseValue(value, depth + 1)) return false;
      const std::size_t earlier = findMember(base, index, name);
      if (earlier != memberStack_.size()) {
        memberStack_[earlier].second = std::move(value);
      } else {
        memberStack_.emplace_back(std::move(name), std::move(value));
        if (!index.empty()) {  // once built, the index follows every new member
          index.emplace(memberStack_.back().first, memberStack_.size() - 1);
        }
      }
      skipSpace();
      if (pos_ >= text_.size()) return false;
      if (p_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (p_[pos_] != '}') return false;
      ++pos_;
      out = Json::object();
      Members& members = out.get_ref<Json::object_t&>();
      members.reserve(memberStack_.size() - base);
      for (std::size_t i = base; i < memberStack_.size(); ++i) {
        members.emplace_back(std::move(memberStack_[i].first), std::move(memberStack_[i].second));
      }
      memberStack_.resize(base);
      return true;
    }
  }

  // The place on the member stack of an earlier member of the name in the object whose members
  // start at base, or the stack's size when there is none.
  std::size_t findMember(std::size_t base, std::unordered_map<std::string, std::size_t>& index,
                         const std::string& name) const {
    if (memberStack_.size() - base < kIndexedMembers) {
      for (std::size_t i = base; i < memberStack_.size(); ++i) {
        if (memberStack_[i].first == name) return i;
      }
      return memberStack_.size();
    }
    if (index.empty()) {
      for (std::size_t i = base; i < memberStack_.size(); ++i) {
        index.emplace(memberStack_[i].first, i);
      }
    }
    const auto found = index.find(name);
    return found == index.end() ? memberStack_.size() : found->second;
  }

  bool parseArray(Json& out, int depth) {
    if (depth >= maxDepth_) return false;
    ++pos_;
    const std::size_t base = elementStack_.size();
    skipSpace();
    if (pos_ < text_.size() && p_[pos_] == ']') {
      ++pos_;
      out = Json::array();
      return true;
    }
    while (true) {
      skipSpace();
      Json element;
      if (!parseValue(element, depth + 1)) return false;
      elementStack_.push_back(std::move(element));
      skipSpace();
      if (pos_ >= text_.size()) return false;
      if (p_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (p_[pos_] != ']') return false;
      ++pos_;
      out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      elements.reserve(elementStack_.size() - base);
      std::move(elementStack_.begin() + static_cast<std::ptrdiff_t>(base), elementStack_.end(),
                std::back_inserter(elements));
      elementStack_.resize(base);
      return true;
    }
  }

  // Four hex digits at the position, or -1.
  long hex4(std::size_t at) const {
    if (at + 4 > text_.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hexValue(p_[at + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // A string from its opening quote on, into scratch_. Runs of plain ASCII are copied as they
  // are; a GBK character becomes its UTF-8 form.
  bool parseString() {
    std::string& out = scratch_;
    out.clear();
    ++pos_;
    while (true) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && kPlainStringByte[p_[pos_]]) ++pos_;
      out.append(text_.data() + start, pos_ - start);
      if (pos_ >= text_.size()) return false;
      const unsigned char c = p_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c >= 0x80) {
        putUtf8(out, gbkCharAt(text_, pos_));
        pos_ += gbkCharLength(text_, pos_);
        continue;
      }
      if (c != '\\') return false;  // a control character
      if (!parseEscape(out)) return false;
    }
  }

  bool parseEscape(std::string& out) {
    if (++pos_ >= text_.size()) return false;
    const unsigned char e = p_[pos_++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char>(e);
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    const long unit = hex4(pos_);
    if (unit < 0) return false;
    pos_ += 4;
    char32_t code = static_cast<char32_t>(unit);
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate makes a character with a low surrogate escaped right after it; alone it
      // is no character, and a script engine keeps it as a lone code unit, which reaches the
      // system as "?". It becomes U+FFFD, which does the same, and the escape after it is read
      // on its own.
      const long next =
          pos_ + 1 < text_.size() && p_[pos_] == '\\' && p_[pos_ + 1] == 'u' ? hex4(pos_ + 2) : -1;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + static_cast<char32_t>(next - 0xDC00);
        pos_ += 6;
      } else {
        code = 0xFFFD;
      }
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    putUtf8(out, code);
    return true;
  }

  bool parseNumber(Json& out) {
    const std::size_t start = pos_;
    const bool negative = p_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size() || !isDigit(p_[pos_])) return false;
    if (p_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && isDigit(p_[pos_])) ++pos_;
    }
    bool integral = true;
    if (pos_ < text_.size() && p_[pos_] == '.') {
      integral = false;
      if (++pos_ >= text_.size() || !isDigit(p_[pos_])) return false;
      while (pos_ < text_.size() && isDigit(p_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (p_[pos_] == 'e' || p_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (p_[pos_] == '+' || p_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !isDigit(p_[pos_])) return false;
      while (pos_ < text_.size() && isDigit(p_[pos_])) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      // Whole numbers keep their exact value where a 64-bit integer holds it.
      if (negative) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) {
          out = Json(value);
          return true;
        }
      } else {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) {
          out = Json(value);
          return true;
        }
      }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
      value = beyondRange(std::string_view(first, static_cast<std::size_t>(last - first)));
    } else if (error != std::errc() || end != last) {
      return false;
    }
    out = Json(value);
    return true;
  }

  // A number too large or too small for a double, as a script engine reads it: an infinity of
  // its sign, or zero. Which of the two it is follows from the power of ten of its first
  // significant digit.
  static double beyondRange(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    if (negative) number.remove_prefix(1);
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponentAt);
    long long magnitude = 0;
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t firstDigit = whole.find_first_not_of('0');
    if (firstDigit != std::string_view::npos) {
      magnitude = static_cast<long long>(whole.size() - firstDigit);
    } else if (point != std::string_view::npos) {
      const std::string_view fraction = mantissa.substr(point + 1);
      const std::size_t significant = fraction.find_first_not_of('0');
      magnitude = -static_cast<long long>(significant == std::string_view::npos ? fraction.size()
                                                                                : significant);
    }
    if (exponentAt != std::string_view::npos) {
      std::string_view exponent = number.substr(exponentAt + 1);
      const bool down = !exponent.empty() && exponent.front() == '-';
      if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) {
        exponent.remove_prefix(1);
      }
      long long value = 0;
      for (char c : exponent) {
        value = value * 10 + (c - '0');
        if (value > 1000000000) break;  // far beyond either end already
      }
      magnitude += down ? -value : value;
    }
    const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
  }

  std::string_view text_;
  const unsigned char* p_;
  std::size_t pos_ = 0;
  int maxDepth_;
  // The string being read, reused from one string to the next.
  std::string scratch_;
  // The members and elements read so far of the objects and arrays not yet closed.
  std::vector<std::pair<std::string, Json>> memberStack_;
  std::vector<Json> elementStack_;
};

}  // namespace

std::optional<Json> parseJson(std::string_view gbk, int maxDepth) {
  Json value;
  Parser parser(gbk, maxDepth);
  if (!parser.parseDocument(value)) return std::nullopt;
  return value;
}

}  // namespace quelvo::json
