#include "script/regex_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace quelvo {
namespace {

// Limits that keep compiling and matching bounded whatever the pattern.
constexpr std::size_t kMaxPatternLength = 100'000;
constexpr int kMaxNesting = 250;
constexpr std::size_t kMaxProgramSize = 200'000;
constexpr std::uint32_t kMaxCount = 65'535;
constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
// Work: every instruction run and every step back costs one unit. A search may spend a fixed
// amount plus an amount for each character of the subject, so that patterns that need a few
// steps per character finish on large subjects, while one that backtracks without bound gives up
// within a fraction of a second.
constexpr std::uint64_t kBaseSteps = 10'000'000;
constexpr std::uint64_t kStepsPerCharacter = 64;
// Backtracking entries one match attempt may hold (each a few words).
constexpr std::size_t kMaxFrames = std::size_t{1} << 20;

constexpr char32_t kLastCodePoint = 0x10FFFF;

// ---- Character sets and case ----

struct Range {
  char32_t first;
  char32_t last;
};

// A set of code points as sorted, disjoint, non-adjacent ranges, with a bitmap for ASCII.
struct CharSet {
  std::vector<Range> ranges;
  std::array<std::uint64_t, 2> ascii{};

  void add(char32_t first, char32_t last) { ranges.push_back({first, last}); }
  void add(const CharSet& other) {
    ranges.insert(ranges.end(), other.ranges.begin(), other.ranges.end());
  }
  void normalize() {
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> merged;
    for (const Range& r : ranges) {
      if (!merged.empty() && r.first <= merged.back().last + 1) {
        merged.back().last = std::max(merged.back().last, r.last);
      } else {
        merged.push_back(r);
      }
    }
    ranges = std::move(merged);
    ascii = {};
    for (const Range& r : ranges) {
      for (char32_t c = r.first; c <= r.last && c < 128; ++c) ascii[c >> 6] |= 1ull << (c & 63);
    }
  }
  void negate() {
    std::vector<Range> out;
    char32_t next = 0;
    for (const Range& r : ranges) {
      if (r.first > next) out.push_back({next, r.first - 1});
      next = r.last + 1;
    }
    if (next <= kLastCodePoint) out.push_back({next, kLastCodePoint});
    ranges = std::move(out);
    normalize();
  }
  bool contains(char32_t c) const {
    if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t value, const Range& r) { return value < r.first; });
    return it != ranges.begin() && c <= (it - 1)->last;
  }
};

bool isWordChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isLineBreak(char32_t c) { return c == '\r' || c == '\n'; }

CharSet digitSet() {
  CharSet set;
  set.add('0', '9');
  return set;
}
CharSet wordSet() {
  CharSet set;
  set.add('0', '9');
  set.add('A', 'Z');
  set.add('_', '_');
  set.add('a', 'z');
  return set;
}
CharSet spaceSet() {
  CharSet set;
  set.add('\t', '\r');
  set.add(' ', ' ');
  return set;
}

// Blocks of letters with a simple case pair: every character of the block is a capital whose
// small letter is delta further on, or (alternating) every other character is a capital whose
// small letter follows it.
struct CaseBlock {
  char32_t first;
  char32_t last;
  char32_t delta;
  bool alternating;
};
constexpr CaseBlock kCaseBlocks[] = {
    {0x41, 0x5A, 32, false},     {0xC0, 0xD6, 32, false},     {0xD8, 0xDE, 32, false},
    {0x100, 0x12F, 1, true},     {0x132, 0x137, 1, true},     {0x139, 0x148, 1, true},
    {0x14A, 0x177, 1, true},     {0x179, 0x17E, 1, true},     {0x1CD, 0x1DC, 1, true},
    {0x1DE, 0x1EF, 1, true},     {0x1F8, 0x21F, 1, true},     {0x386, 0x386, 38, false},
    {0x388, 0x38A, 37, false},   {0x38C, 0x38C, 64, false},   {0x38E, 0x38F, 63, false},
    {0x391, 0x3A1, 32, false},   {0x3A3, 0x3AB, 32, false},   {0x400, 0x40F, 80, false},
    {0x410, 0x42F, 32, false},   {0x460, 0x481, 1, true},     {0x48A, 0x4BF, 1, true},
    {0x4C1, 0x4CE, 1, true},     {0x4D0, 0x52F, 1, true},     {0x1E00, 0x1E95, 1, true},
    {0x1EA0, 0x1EFF, 1, true},   {0x2160, 0x216F, 16, false}, {0x24B6, 0x24CF, 26, false},
    {0xFF21, 0xFF3A, 32, false},
};

// Letters with more than one other case; the first member stands for all of them.
constexpr std::array<char32_t, 4> kCaseSets[] = {
    {0x6B, 0x4B, 0x212A, 0},       {0x73, 0x53, 0x17F, 0},   {0xE5, 0xC5, 0x212B, 0},
    {0x3C3, 0x3A3, 0x3C2, 0},      {0x3BC, 0x39C, 0xB5, 0},  {0xDF, 0x1E9E, 0, 0},
    {0x3B8, 0x398, 0x3D1, 0x3F4},  {0x3B2, 0x392, 0x3D0, 0}, {0x3B5, 0x395, 0x3F5, 0},
    {0x3B9, 0x399, 0x345, 0x1FBE}, {0x3BA, 0x39A, 0x3F0, 0}, {0x3C0, 0x3A0, 0x3D6, 0},
    {0x3C1, 0x3A1, 0x3F1, 0},      {0x3C6, 0x3A6, 0x3D5, 0}, {0x3C9, 0x3A9, 0x2126, 0},
    {0x1E61, 0x1E60, 0x1E9B, 0},   {0xFF, 0x178, 0, 0},
};

const std::array<char32_t, 4>* caseSetOf(char32_t c) {
  if (c < 0x4B) return nullptr;
  for (const auto& set : kCaseSets) {
    for (char32_t member : set) {
      if (member == c) return &set;
    }
  }
  return nullptr;
}

// The small letter of a capital in a case block; c itself otherwise.
char32_t smallLetter(char32_t c) {
  for (const CaseBlock& block : kCaseBlocks) {
    if (c < block.first || c > block.last) continue;
    if (!block.alternating) return c + block.delta;
    return (c - block.first) % 2 == 0 ? c + 1 : c;
  }
  return c;
}

// The capital of a small letter in a case block; c itself otherwise.
char32_t capitalLetter(char32_t c) {
  for (const CaseBlock& block : kCaseBlocks) {
    if (!block.alternating) {
      if (c >= block.first + block.delta && c <= block.last + block.delta) return c - block.delta;
    } else if (c > block.first && c <= block.last && (c - block.first) % 2 == 1) {
      return c - 1;
    }
  }
  return c;
}

// One code point for all the case forms of a letter: equal folds mean equal letters.
char32_t foldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c > 0x52F && c < 0x1E00) || (c > 0x2184 && c < 0x24B6) || (c > 0x24E9 && c < 0xFF21) ||
      c > 0xFF5A) {
    return c;
  }
  if (const auto* set = caseSetOf(c)) return (*set)[0];
  return smallLetter(c);
}

// Every case form of c, c included; returns how many were written.
int caseForms(char32_t c, std::array<char32_t, 4>& forms) {
  if (const auto* set = caseSetOf(c)) {
    int count = 0;
    for (char32_t member : *set) {
      if (member != 0) forms[count++] = member;
    }
    return count;
  }
  forms[0] = c;
  const char32_t small = smallLetter(c);
  if (small != c) {
    forms[1] = small;
    return 2;
  }
  const char32_t capital = capitalLetter(c);
  if (capital != c) {
    forms[1] = capital;
    return 2;
  }
  return 1;
}

// The stretches of code points that hold letters with a case.
constexpr Range kCasedStretches[] = {{0x41, 0x24F},    {0x345, 0x345},   {0x370, 0x52F},
                                     {0x1E00, 0x1FFF}, {0x2100, 0x2184}, {0x24B6, 0x24E9},
                                     {0xFF21, 0xFF5A}};

// Adds every other case form of the set's letters to it.
void closeOverCase(CharSet& set) {
  CharSet extra;
  for (const Range& r : set.ranges) {
    for (const Range& stretch : kCasedStretches) {
      const char32_t first = std::max(r.first, stretch.first);
      const char32_t last = std::min(r.last, stretch.last);
      for (char32_t c = first; first <= last && c <= last; ++c) {
        std::array<char32_t, 4> forms{};
        const int count = caseForms(c, forms);
        for (int i = 0; i < count; ++i) {
          if (forms[i] != c) extra.add(forms[i], forms[i]);
        }
      }
    }
  }
  set.add(extra);
  set.normalize();
}

// ---- Syntax tree ----

enum class NodeKind {
  kEmpty,
  kChar,
  kAny,
  kClass,
  kLineStart,
  kLineEnd,
  kWordBoundary,
  kNotWordBoundary,
  kGroup,
  kLook,
  kBackref,
  kConcat,
  kAlternation,
  kRepeat,
};

struct Node {
  NodeKind kind = NodeKind::kEmpty;
  char32_t c = 0;           // kChar
  std::uint32_t index = 0;  // kClass: class; kGroup: capture number (0: none); kBackref: group
  bool negative = false;    // kLook
  bool behind = false;      // kLook
  std::uint32_t min = 0;    // kRepeat
  std::uint32_t max = 0;    // kRepeat
  bool greedy = true;       // kRepeat
  std::vector<int> children;
};

bool isItem(NodeKind kind) {
  return kind == NodeKind::kChar || kind == NodeKind::kAny || kind == NodeKind::kClass;
}

int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

bool isAsciiLetterOrDigit(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

class Parser {
 public:
  Parser(std::u32string_view pattern, CaseRule caseRule) : p_(pattern), caseRule_(caseRule) {}

  // The root node, or nothing when the pattern is refused.
  std::optional<int> parse() {
    if (p_.size() > kMaxPatternLength) return std::nullopt;
    const int root = parseAlternation(0);
    if (failed_ || i_ != p_.size()) return std::nullopt;
    for (std::uint32_t group : backrefs_) {
      if (group > groupCount_) return std::nullopt;
    }
    return root;
  }

  std::vector<Node> nodes;
  std::vector<CharSet> classes;
  std::uint32_t groupCount() const { return groupCount_; }
  bool hasLineBreakLiteral() const { return hasLineBreakLiteral_; }
  const std::vector<std::uint32_t>& backrefs() const { return backrefs_; }

 private:
  // What one escape stands for.
  struct Escape {
    enum Kind { kChar, kSet, kWordBoundary, kNotWordBoundary, kBackref } kind = kChar;
    char32_t c = 0;
    CharSet set;
    std::uint32_t group = 0;
  };

  bool atEnd() const { return i_ >= p_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    return i_ + ahead < p_.size() ? p_[i_ + ahead] : char32_t{0};
  }
  int fail() {
    failed_ = true;
    return -1;
  }
  int add(Node node) {
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size() - 1);
  }
  int addClass(CharSet set) {
    set.normalize();
    classes.push_back(std::move(set));
    Node node;
    node.kind = NodeKind::kClass;
    node.index = static_cast<std::uint32_t>(classes.size() - 1);
    return add(std::move(node));
  }
  int addChar(char32_t c) {
    if (isLineBreak(c)) hasLineBreakLiteral_ = true;
    Node node;
    node.kind = NodeKind::kChar;
    node.c = c;
    return add(std::move(node));
  }

  int parseAlternation(int depth) {
    std::vector<int> branches{parseSequence(depth)};
    while (!failed_ && !atEnd() && peek() == '|') {
      ++i_;
      branches.push_back(parseSequence(depth));
    }
    if (failed_) return -1;
    if (branches.size() == 1) return branches[0];
    Node node;
    node.kind = NodeKind::kAlternation;
    node.children = std::move(branches);
    return add(std::move(node));
  }

  int parseSequence(int depth) {
    std::vector<int> items;
    while (!failed_ && !atEnd() && peek() != '|' && peek() != ')') {
      int atom = parseAtom(depth);
      if (failed_) return -1;
      atom = parseQuantifiers(atom);
      if (failed_) return -1;
      items.push_back(atom);
    }
    if (failed_) return -1;
    if (items.size() == 1) return items[0];
    Node node;
    node.kind = items.empty() ? NodeKind::kEmpty : NodeKind::kConcat;
    node.children = std::move(items);
    return add(std::move(node));
  }

  // Whether a quantifier in braces begins at the current place: {n}, {n,} or {n,m}.
  bool bracesQuantifierAhead() const {
    std::size_t j = i_ + 1;
    const std::size_t digitsStart = j;
    while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') ++j;
    if (j == digitsStart) return false;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') ++j;
    }
    return j < p_.size() && p_[j] == '}';
  }

  bool quantifierAhead() const {
    if (atEnd()) return false;
    const char32_t c = peek();
    return c == '*' || c == '+' || c == '?' || (c == '{' && bracesQuantifierAhead());
  }

  // A decimal count of a quantifier; false when it passes the largest count.
  bool readCount(std::uint32_t& value) {
    value = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(peek() - '0');
      if (value > kMaxCount) return false;
      ++i_;
    }
    return true;
  }

  int parseQuantifiers(int atom) {
    if (!quantifierAhead()) return atom;
    const NodeKind kind = nodes[static_cast<std::size_t>(atom)].kind;
    if (kind == NodeKind::kLineStart || kind == NodeKind::kLineEnd ||
        kind == NodeKind::kWordBoundary || kind == NodeKind::kNotWordBoundary ||
        kind == NodeKind::kLook) {
      return fail();
    }
    Node node;
    node.kind = NodeKind::kRepeat;
    const char32_t c = peek();
    if (c == '*') {
      node.min = 0;
      node.max = kUnbounded;
      ++i_;
    } else if (c == '+') {
      node.min = 1;
      node.max = kUnbounded;
      ++i_;
    } else if (c == '?') {
      node.min = 0;
      node.max = 1;
      ++i_;
    } else {
      ++i_;  // "{"
      if (!readCount(node.min)) return fail();
      node.max = node.min;
      if (peek() == ',') {
        ++i_;
        node.max = kUnbounded;
        if (peek() != '}' && !readCount(node.max)) return fail();
      }
      ++i_;  // "}"
      if (node.max < node.min) return fail();
    }
    if (!atEnd() && peek() == '?') {
      node.greedy = false;
      ++i_;
    } else if (!atEnd() && peek() == '+') {
      return fail();  // Possessive quantifiers are not part of the syntax.
    }
    // A quantifier cannot follow another one.
    if (quantifierAhead()) return fail();
    node.children.push_back(atom);
    return add(std::move(node));
  }

  int parseAtom(int depth) {
    const char32_t c = peek();
    switch (c) {
      case '(':
        return parseGroup(depth);
      case '[':
        return parseClass();
      case '.': {
        ++i_;
        Node node;
        node.kind = NodeKind::kAny;
        return add(std::move(node));
      }
      case '^':
      case '$': {
        ++i_;
        Node node;
        node.kind = c == '^' ? NodeKind::kLineStart : NodeKind::kLineEnd;
        return add(std::move(node));
      }
      case '*':
      case '+':
      case '?':
        return fail();
      case '{':
        if (bracesQuantifierAhead()) return fail();
        ++i_;
        return addChar(c);
      case '\\': {
        ++i_;
        Escape escape;
        if (!parseEscape(false, escape)) return fail();
        Node node;
        switch (escape.kind) {
          case Escape::kChar:
            return addChar(escape.c);
          case Escape::kSet:
            return addClass(std::move(escape.set));
          case Escape::kWordBoundary:
            node.kind = NodeKind::kWordBoundary;
            return add(std::move(node));
          case Escape::kNotWordBoundary:
            node.kind = NodeKind::kNotWordBoundary;
            return add(std::move(node));
          case Escape::kBackref:
            node.kind = NodeKind::kBackref;
            node.index = escape.group;
            backrefs_.push_back(escape.group);
            return add(std::move(node));
        }
        return fail();
      }
      default:
        ++i_;
        return addChar(c);
    }
  }

  int parseGroup(int depth) {
    if (depth + 1 > kMaxNesting) return fail();
    ++i_;  // "("
    Node node;
    node.kind = NodeKind::kGroup;
    if (peek() == '*') return fail();
    if (peek() == '?') {
      ++i_;
      const char32_t kind = peek();
      if (kind == ':') {
        ++i_;
      } else if (kind == '=' || kind == '!') {
        ++i_;
        node.kind = NodeKind::kLook;
        node.negative = kind == '!';
      } else if (kind == '<' && (peek(1) == '=' || peek(1) == '!')) {
        node.kind = NodeKind::kLook;
        node.behind = true;
        node.negative = peek(1) == '!';
        i_ += 2;
      } else {
        return fail();
      }
    } else {
      node.index = ++groupCount_;
    }
    const int body = parseAlternation(depth + 1);
    if (failed_ || atEnd() || peek() != ')') return fail();
    ++i_;
    node.children.push_back(body);
    return add(std::move(node));
  }

  // Reads the escape after a "\"; false when the pattern is refused there.
  bool parseEscape(bool inClass, Escape& escape) {
    if (atEnd()) return false;
    const char32_t c = p_[i_++];
    escape.kind = Escape::kChar;
    switch (c) {
      case 'd':
      case 'D':
        escape.kind = Escape::kSet;
        escape.set = digitSet();
        if (c == 'D') escape.set.negate();
        return true;
      case 'w':
      case 'W':
        escape.kind = Escape::kSet;
        escape.set = wordSet();
        if (c == 'W') escape.set.negate();
        return true;
      case 's':
      case 'S':
        escape.kind = Escape::kSet;
        escape.set = spaceSet();
        if (c == 'S') escape.set.negate();
        return true;
      case 'b':
        if (inClass) {
          escape.c = 0x08;
        } else {
          escape.kind = Escape::kWordBoundary;
        }
        return true;
      case 'B':
        if (inClass) return false;
        escape.kind = Escape::kNotWordBoundary;
        return true;
      case 't':
        escape.c = '\t';
        return true;
      case 'n':
        escape.c = '\n';
        return true;
      case 'r':
        escape.c = '\r';
        return true;
      case 'f':
        escape.c = '\f';
        return true;
      case 'a':
        escape.c = 0x07;
        return true;
      case 'e':
        escape.c = 0x1B;
        return true;
      case '0':
        // Octal escapes are not part of the syntax; a lone \0 is the zero character.
        if (!atEnd() && peek() >= '0' && peek() <= '7') return false;
        escape.c = 0;
        return true;
      case 'x':
        if (i_ + 2 <= p_.size() && hexValue(p_[i_]) >= 0 && hexValue(p_[i_ + 1]) >= 0) {
          escape.c = static_cast<char32_t>(hexValue(p_[i_]) * 16 + hexValue(p_[i_ + 1]));
          i_ += 2;
        } else {
          escape.c = 'x';
        }
        return true;
      case 'u':
        if (i_ + 4 <= p_.size() && hexValue(p_[i_]) >= 0 && hexValue(p_[i_ + 1]) >= 0 &&
            hexValue(p_[i_ + 2]) >= 0 && hexValue(p_[i_ + 3]) >= 0) {
          char32_t value = 0;
          for (int k = 0; k < 4; ++k)
            value = value * 16 + static_cast<char32_t>(hexValue(p_[i_++]));
          if (value >= 0xD800 && value <= 0xDFFF) return false;
          escape.c = value;
        } else {
          escape.c = 'u';
        }
        return true;
      case 'U':
        escape.c = 'U';
        return true;
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      if (inClass) return false;
      // A number below 10, one that begins with 8 or 9, or one no larger than the groups opened
      // so far is a back reference; anything else would be an octal escape.
      std::size_t number = c - '0';
      while (!atEnd() && peek() >= '0' && peek() <= '9' && number <= kMaxCount) {
        number = number * 10 + (peek() - '0');
        ++i_;
      }
      if (number >= 10 && c != '8' && c != '9' && number > groupCount_) return false;
      if (number > kMaxCount) return false;
      escape.kind = Escape::kBackref;
      escape.group = static_cast<std::uint32_t>(number);
      return true;
    }
    if (c < 0x80 && isAsciiLetterOrDigit(c)) return false;
    escape.c = c;
    return true;
  }

  // Whether a POSIX class name such as ":alpha:]" begins at the current place: the character
  // (":", "." or "=") again just before a "]", with no "]" and no "[" followed by it on the way.
  bool posixNameAhead() const {
    const char32_t terminator = peek();
    if (terminator != ':' && terminator != '.' && terminator != '=') return false;
    for (std::size_t j = i_ + 1; j < p_.size(); ++j) {
      if (p_[j] == '\\' && j + 1 < p_.size() && (p_[j + 1] == ']' || p_[j + 1] == '\\')) {
        ++j;
      } else if ((p_[j] == '[' && j + 1 < p_.size() && p_[j + 1] == terminator) || p_[j] == ']') {
        return false;
      } else if (p_[j] == terminator && j + 1 < p_.size() && p_[j + 1] == ']') {
        return true;
      }
    }
    return false;
  }

  int parseClass() {
    ++i_;  // "["
    // "[:alpha:]" written without the brackets around it is a mistake, not a class.
    if (posixNameAhead()) return fail();
    bool negated = false;
    if (peek() == '^' && !atEnd()) {
      negated = true;
      ++i_;
    }
    // Letters written in the class take every case when case is ignored; \d, \w and \s keep
    // exactly their ASCII meaning.
    CharSet set;
    CharSet escapes;
    bool first = true;
    // Whether the class names "\r" or "\n" itself; a class of all but one of them does not
    // count (it is the one kind of class that never matches a line break on purpose).
    bool namesLineBreak = false;
    int elements = 0;
    bool onlyOneCharacter = false;
    while (true) {
      if (atEnd()) return fail();
      char32_t c = peek();
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      // POSIX classes such as [:alpha:] are not part of the syntax.
      if (c == '[' && (peek(1) == ':' || peek(1) == '.' || peek(1) == '=')) return fail();
      Escape low;
      const std::size_t lowStart = i_;
      if (!readClassElement(low)) return fail();
      ++elements;
      onlyOneCharacter = false;
      if (peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;  // "-"
        if (low.kind != Escape::kChar) return fail();
        const std::size_t highStart = i_;
        Escape high;
        if (!readClassElement(high)) return fail();
        if (high.kind != Escape::kChar || high.c < low.c) return fail();
        set.add(low.c, high.c);
        namesLineBreak =
            namesLineBreak || writtenAsLineBreak(lowStart) || writtenAsLineBreak(highStart);
      } else if (low.kind == Escape::kChar) {
        set.add(low.c, low.c);
        onlyOneCharacter = elements == 1;
        namesLineBreak = namesLineBreak || isLineBreak(low.c);
      } else {
        escapes.add(low.set);
      }
    }
    if (namesLineBreak && !(negated && elements == 1 && onlyOneCharacter)) {
      hasLineBreakLiteral_ = true;
    }
    set.normalize();
    if (caseRule_ == CaseRule::kIgnoreCase) closeOverCase(set);
    set.add(escapes);
    set.normalize();
    if (negated) set.negate();
    classes.push_back(std::move(set));
    Node node;
    node.kind = NodeKind::kClass;
    node.index = static_cast<std::uint32_t>(classes.size() - 1);
    return add(std::move(node));
  }

  // Whether the class element at start is a line break written as itself or as \r or \n.
  bool writtenAsLineBreak(std::size_t start) const {
    if (isLineBreak(p_[start])) return true;
    return p_[start] == '\\' && start + 1 < p_.size() &&
           (p_[start + 1] == 'r' || p_[start + 1] == 'n');
  }

  bool readClassElement(Escape& element) {
    if (atEnd()) return false;
    const char32_t c = p_[i_++];
    if (c != '\\') {
      element.kind = Escape::kChar;
      element.c = c;
      return true;
    }
    return parseEscape(true, element);
  }

  std::u32string_view p_;
  CaseRule caseRule_;
  std::size_t i_ = 0;
  bool failed_ = false;
  std::uint32_t groupCount_ = 0;
  bool hasLineBreakLiteral_ = false;
  std::vector<std::uint32_t> backrefs_;
};

// ---- Program ----

enum class Op : std::uint8_t {
  kChar,       // x: code point (folded when case is ignored)
  kAny,        // any character but a line break
  kClass,      // x: class
  kLineStart,  // "^"
  kLineEnd,    // "$"
  kWordBoundary,
  kNotWordBoundary,
  kSplit,      // go to x; on failure, y
  kJump,       // x: target
  kOpen,       // x: group
  kClose,      // x: group
  kBackref,    // x: group
  kLookStart,  // x: where to go on once the assertion holds; flag: negative
  kLookEnd,
  kStepBack,   // x: characters to step back for a lookbehind branch
  kMark,       // x: register that keeps where an iteration began
  kLoopCheck,  // x: register; y: where to go when the iteration matched the empty text
  kRepeat,     // the item is the next instruction; min, max; flag: greedy
  kMatch,
};

struct Inst {
  Op op;
  bool flag = false;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

std::size_t saturatingAdd(std::size_t a, std::size_t b) {
  return a > kMaxProgramSize || b > kMaxProgramSize ? kMaxProgramSize + 1 : a + b;
}
std::size_t saturatingMultiply(std::size_t a, std::size_t b) {
  if (a == 0 || b == 0) return 0;
  return a > (kMaxProgramSize + 1) / b ? kMaxProgramSize + 1 : a * b;
}

}  // namespace

struct CompiledRegex::Program {
  std::vector<Inst> code;
  std::vector<CharSet> classes;
  std::size_t groupCount = 0;
  std::size_t registerCount = 0;
  CaseRule caseRule = CaseRule::kMatchCase;
  LineRule lineRule = LineRule::kMultiline;
  // Whether the pattern names "\r" or "\n" itself; if not, no match attempt starts between the
  // two characters of a "\r\n".
  bool hasLineBreakLiteral = false;
  // Whether every match must begin at the very start of the subject.
  bool anchored = false;
  // Whether every match begins at a line start ("^" when multiline, or ".*").
  bool atLineStarts = false;
  // An instruction that the first character of every match must satisfy, if known.
  std::optional<std::uint32_t> firstItem;

  std::size_t openRegister(std::size_t group) const { return 2 * (groupCount + 1) + group; }
};

namespace {

class Compiler {
 public:
  Compiler(const Parser& parser, CompiledRegex::Program& program)
      : nodes_(parser.nodes), program_(program) {
    nextRegister_ = 3 * (program_.groupCount + 1);
  }

  // The number of instructions a node compiles to, capped above the limit.
  std::size_t size(int index) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
      case NodeKind::kEmpty:
        return 0;
      case NodeKind::kChar:
      case NodeKind::kAny:
      case NodeKind::kClass:
      case NodeKind::kLineStart:
      case NodeKind::kLineEnd:
      case NodeKind::kWordBoundary:
      case NodeKind::kNotWordBoundary:
      case NodeKind::kBackref:
        return 1;
      case NodeKind::kGroup:
        return saturatingAdd(size(node.children[0]), node.index != 0 ? 2 : 0);
      case NodeKind::kLook: {
        const Node& body = nodes_[static_cast<std::size_t>(node.children[0])];
        const std::size_t branches = body.kind == NodeKind::kAlternation ? body.children.size() : 1;
        return saturatingAdd(size(node.children[0]), 2 + 3 * branches);
      }
      case NodeKind::kConcat: {
        std::size_t total = 0;
        for (int child : node.children) total = saturatingAdd(total, size(child));
        return total;
      }
      case NodeKind::kAlternation: {
        std::size_t total = 2 * node.children.size();
        for (int child : node.children) total = saturatingAdd(total, size(child));
        return total;
      }
      case NodeKind::kRepeat: {
        const Node& child = nodes_[static_cast<std::size_t>(node.children[0])];
        if (isItem(child.kind)) return 2;
        const std::size_t one = size(node.children[0]);
        if (node.max == kUnbounded) {
          return saturatingAdd(saturatingMultiply(one, node.min == 0 ? 1 : node.min), 4);
        }
        return saturatingAdd(saturatingMultiply(one, node.min),
                             saturatingMultiply(saturatingAdd(one, 1), node.max - node.min));
      }
    }
    return kMaxProgramSize + 1;
  }

  // The fixed number of characters a node matches, or nothing when it varies.
  std::optional<std::size_t> fixedLength(int index) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
      case NodeKind::kEmpty:
      case NodeKind::kLineStart:
      case NodeKind::kLineEnd:
      case NodeKind::kWordBoundary:
      case NodeKind::kNotWordBoundary:
      case NodeKind::kLook:
        return 0;
      case NodeKind::kChar:
      case NodeKind::kAny:
      case NodeKind::kClass:
        return 1;
      case NodeKind::kBackref:
        return std::nullopt;
      case NodeKind::kGroup:
        return fixedLength(node.children[0]);
      case NodeKind::kConcat: {
        std::size_t total = 0;
        for (int child : node.children) {
          const auto length = fixedLength(child);
          if (!length) return std::nullopt;
          total += *length;
        }
        return total;
      }
      case NodeKind::kAlternation: {
        std::optional<std::size_t> common;
        for (int child : node.children) {
          const auto length = fixedLength(child);
          if (!length || (common && *common != *length)) return std::nullopt;
          common = length;
        }
        return common;
      }
      case NodeKind::kRepeat: {
        if (node.min != node.max) return std::nullopt;
        const auto length = fixedLength(node.children[0]);
        if (!length) return std::nullopt;
        return *length * node.min;
      }
    }
    return std::nullopt;
  }

  bool compile(int root) {
    if (size(root) > kMaxProgramSize) return false;
    if (!emit(root)) return false;
    add({Op::kMatch});
    program_.registerCount = nextRegister_;
    return program_.code.size() <= kMaxProgramSize + 8;
  }

 private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.code.size()); }
  std::uint32_t add(Inst inst) {
    program_.code.push_back(inst);
    return here() - 1;
  }
  Inst& at(std::uint32_t pc) { return program_.code[pc]; }

  Inst itemInst(const Node& node) const {
    switch (node.kind) {
      case NodeKind::kChar:
        return {Op::kChar, false,
                program_.caseRule == CaseRule::kIgnoreCase ? foldCase(node.c) : node.c};
      case NodeKind::kAny:
        return {Op::kAny};
      default:
        return {Op::kClass, false, node.index};
    }
  }

  bool emit(int index) {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
      case NodeKind::kEmpty:
        return true;
      case NodeKind::kChar:
      case NodeKind::kAny:
      case NodeKind::kClass:
        add(itemInst(node));
        return true;
      case NodeKind::kLineStart:
        add({Op::kLineStart});
        return true;
      case NodeKind::kLineEnd:
        add({Op::kLineEnd});
        return true;
      case NodeKind::kWordBoundary:
        add({Op::kWordBoundary});
        return true;
      case NodeKind::kNotWordBoundary:
        add({Op::kNotWordBoundary});
        return true;
      case NodeKind::kBackref:
        add({Op::kBackref, false, node.index});
        return true;
      case NodeKind::kGroup:
        if (node.index == 0) return emit(node.children[0]);
        add({Op::kOpen, false, node.index});
        if (!emit(node.children[0])) return false;
        add({Op::kClose, false, node.index});
        return true;
      case NodeKind::kConcat:
        for (int child : node.children) {
          if (!emit(child)) return false;
        }
        return true;
      case NodeKind::kAlternation:
        return emitAlternatives(node.children, {});
      case NodeKind::kLook:
        return emitLook(node);
      case NodeKind::kRepeat:
        return emitRepeat(node);
    }
    return false;
  }

  // Branches tried in order; with stepBacks, each branch first steps back by its own length.
  bool emitAlternatives(const std::vector<int>& branches,
                        const std::vector<std::size_t>& stepBacks) {
    std::vector<std::uint32_t> jumps;
    for (std::size_t b = 0; b < branches.size(); ++b) {
      std::uint32_t split = 0;
      const bool last = b + 1 == branches.size();
      if (!last) split = add({Op::kSplit});
      if (!last) at(split).x = here();
      if (!stepBacks.empty()) {
        add({Op::kStepBack, false, static_cast<std::uint32_t>(stepBacks[b])});
      }
      if (!emit(branches[b])) return false;
      if (!last) {
        jumps.push_back(add({Op::kJump}));
        at(split).y = here();
      }
    }
    for (std::uint32_t jump : jumps) at(jump).x = here();
    return true;
  }

  bool emitLook(const Node& node) {
    const std::uint32_t start = add({Op::kLookStart, node.negative});
    if (!node.behind) {
      if (!emit(node.children[0])) return false;
    } else {
      // Each alternative of a lookbehind matches a fixed number of characters, so it can be
      // run forwards from that many characters back.
      const Node& body = nodes_[static_cast<std::size_t>(node.children[0])];
      std::vector<int> branches =
          body.kind == NodeKind::kAlternation ? body.children : std::vector<int>{node.children[0]};
      std::vector<std::size_t> lengths;
      for (int branch : branches) {
        const auto length = fixedLength(branch);
        if (!length || *length > kMaxCount) return false;
        lengths.push_back(*length);
      }
      if (!emitAlternatives(branches, lengths)) return false;
    }
    add({Op::kLookEnd});
    at(start).x = here();
    return true;
  }

  bool emitRepeat(const Node& node) {
    const int childIndex = node.children[0];
    const Node& child = nodes_[static_cast<std::size_t>(childIndex)];
    if (isItem(child.kind)) {
      add({Op::kRepeat, node.greedy, 0, 0, node.min, node.max});
      add(itemInst(child));
      return true;
    }
    if (node.max == kUnbounded) {
      const std::uint32_t copies = node.min == 0 ? 0 : node.min - 1;
      for (std::uint32_t k = 0; k < copies; ++k) {
        if (!emit(childIndex)) return false;
      }
      const std::uint32_t reg = static_cast<std::uint32_t>(nextRegister_++);
      if (node.min == 0) {
        // A loop that may run no iteration: try one (or, lazily, the rest first).
        const std::uint32_t split = add({Op::kSplit});
        const std::uint32_t body = add({Op::kMark, false, reg});
        if (!emit(childIndex)) return false;
        const std::uint32_t check = add({Op::kLoopCheck, false, reg});
        add({Op::kJump, false, split});
        const std::uint32_t exit = here();
        at(split).x = node.greedy ? body : exit;
        at(split).y = node.greedy ? exit : body;
        at(check).y = exit;
      } else {
        // One iteration at least, then more while they match something.
        const std::uint32_t body = add({Op::kMark, false, reg});
        if (!emit(childIndex)) return false;
        const std::uint32_t check = add({Op::kLoopCheck, false, reg});
        const std::uint32_t split = add({Op::kSplit});
        const std::uint32_t exit = here();
        at(split).x = node.greedy ? body : exit;
        at(split).y = node.greedy ? exit : body;
        at(check).y = exit;
      }
      return true;
    }
    for (std::uint32_t k = 0; k < node.min; ++k) {
      if (!emit(childIndex)) return false;
    }
    // The optional iterations nest: once one is left out, so are all after it.
    std::vector<std::uint32_t> splits;
    for (std::uint32_t k = node.min; k < node.max; ++k) {
      splits.push_back(add({Op::kSplit}));
      const std::uint32_t body = here();
      if (!emit(childIndex)) return false;
      at(splits.back()).x = body;  // Fixed up below once the exit is known.
    }
    const std::uint32_t exit = here();
    for (std::uint32_t split : splits) {
      const std::uint32_t body = split + 1;
      at(split).x = node.greedy ? body : exit;
      at(split).y = node.greedy ? exit : body;
    }
    return true;
  }

  const std::vector<Node>& nodes_;
  CompiledRegex::Program& program_;
  std::size_t nextRegister_ = 0;
};

// The first item every match must begin with, found along the leading edge of the pattern.
std::optional<int> leadingItem(const std::vector<Node>& nodes, int index) {
  const Node& node = nodes[static_cast<std::size_t>(index)];
  switch (node.kind) {
    case NodeKind::kChar:
    case NodeKind::kAny:
    case NodeKind::kClass:
      return index;
    case NodeKind::kGroup:
      return leadingItem(nodes, node.children[0]);
    case NodeKind::kConcat:
      return node.children.empty() ? std::nullopt : leadingItem(nodes, node.children[0]);
    case NodeKind::kRepeat:
      return node.min >= 1 ? leadingItem(nodes, node.children[0]) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// Whether every alternative of the pattern begins with "^" or ".*"; a ".*" inside a group that
// a back reference refers to does not count, since where it begins matters then.
bool startsWithLineStart(const std::vector<Node>& nodes, int index, bool dotStar,
                         const std::vector<std::uint32_t>& referenced) {
  const Node& node = nodes[static_cast<std::size_t>(index)];
  switch (node.kind) {
    case NodeKind::kLineStart:
      return true;
    case NodeKind::kRepeat:
      return dotStar && node.min == 0 && node.max == kUnbounded &&
             nodes[static_cast<std::size_t>(node.children[0])].kind == NodeKind::kAny;
    case NodeKind::kConcat:
      return !node.children.empty() &&
             startsWithLineStart(nodes, node.children[0], dotStar, referenced);
    case NodeKind::kGroup: {
      const bool isReferenced = node.index != 0 && std::find(referenced.begin(), referenced.end(),
                                                             node.index) != referenced.end();
      return startsWithLineStart(nodes, node.children[0], dotStar && !isReferenced, referenced);
    }
    case NodeKind::kAlternation:
      for (int child : node.children) {
        if (!startsWithLineStart(nodes, child, dotStar, referenced)) return false;
      }
      return true;
    default:
      return false;
  }
}

// ---- Matching ----

enum class Outcome { kMatched, kNoMatch, kGaveUp };

class Matcher {
 public:
  Matcher(const CompiledRegex::Program& program, std::u32string_view subject, std::uint64_t budget)
      : prog_(program), s_(subject), budget_(budget), registers_(program.registerCount) {}

  // The leftmost match at or after from; its group spans are then in registers().
  Outcome search(std::size_t from) {
    const std::size_t n = s_.size();
    if (prog_.anchored) return from == 0 ? attempt(0) : Outcome::kNoMatch;
    std::size_t p = from;
    while (p <= n) {
      if (prog_.atLineStarts && p > from) {
        while (p < n && !isLineBreak(s_[p - 1])) ++p;
        if (p < n && s_[p - 1] == '\r' && s_[p] == '\n') ++p;
      }
      if (prog_.firstItem) {
        const Inst& item = prog_.code[*prog_.firstItem];
        while (p < n && !matchItem(item, s_[p])) ++p;
        if (p >= n) return Outcome::kNoMatch;
      }
      const Outcome outcome = attempt(p);
      if (outcome != Outcome::kNoMatch) return outcome;
      ++p;
      // A match attempt never starts between "\r" and "\n" unless the pattern names either.
      if (!prog_.hasLineBreakLiteral && p < n && s_[p - 1] == '\r' && s_[p] == '\n') ++p;
    }
    return Outcome::kNoMatch;
  }

  RegexSpan span(std::size_t group) const {
    return {registers_[2 * group], registers_[2 * group + 1]};
  }

 private:
  enum class FrameKind : std::uint8_t { kBranch, kRestore, kLook, kGreedy, kLazy };
  struct Frame {
    FrameKind kind;
    std::uint32_t pc;  // kRestore: the register
    std::size_t sp;    // kRestore: the old value
    std::size_t aux;   // kLook: negative; kGreedy: fewest end; kLazy: iterations so far
  };

  bool matchItem(const Inst& item, char32_t c) const {
    switch (item.op) {
      case Op::kChar:
        return (prog_.caseRule == CaseRule::kIgnoreCase ? foldCase(c) : c) == item.x;
      case Op::kAny:
        return !isLineBreak(c);
      default:
        return prog_.classes[item.x].contains(c);
    }
  }

  bool charsEqual(char32_t a, char32_t b) const {
    return a == b || (prog_.caseRule == CaseRule::kIgnoreCase && foldCase(a) == foldCase(b));
  }

  bool push(Frame frame) {
    if (stack_.size() >= kMaxFrames) return false;
    stack_.push_back(frame);
    return true;
  }
  bool setRegister(std::size_t reg, std::size_t value) {
    if (!push({FrameKind::kRestore, static_cast<std::uint32_t>(reg), registers_[reg], 0})) {
      return false;
    }
    registers_[reg] = value;
    return true;
  }

  bool lineStartAt(std::size_t sp) const {
    if (sp == 0) return true;
    if (prog_.lineRule == LineRule::kWholeSubject) return false;
    // After a line break, but not after one that ends the subject.
    return sp < s_.size() && isLineBreak(s_[sp - 1]);
  }
  bool lineEndAt(std::size_t sp) const {
    if (sp == s_.size()) return true;
    return prog_.lineRule == LineRule::kMultiline && isLineBreak(s_[sp]);
  }
  bool wordBoundaryAt(std::size_t sp) const {
    const bool before = sp > 0 && isWordChar(s_[sp - 1]);
    const bool after = sp < s_.size() && isWordChar(s_[sp]);
    return before != after;
  }

  Outcome attempt(std::size_t start) {
    // Only the group spans need clearing: every other register is written before it is read.
    const std::size_t spanRegisters = 2 * (prog_.groupCount + 1);
    if (budget_ < spanRegisters) return Outcome::kGaveUp;
    budget_ -= spanRegisters;
    std::fill(registers_.begin(), registers_.begin() + static_cast<std::ptrdiff_t>(spanRegisters),
              RegexSpan::kUnset);
    stack_.clear();
    const std::size_t n = s_.size();
    std::uint32_t pc = 0;
    std::size_t sp = start;
    while (true) {
      if (budget_ == 0) return Outcome::kGaveUp;
      --budget_;
      const Inst& inst = prog_.code[pc];
      bool ok = true;
      switch (inst.op) {
        case Op::kChar:
        case Op::kAny:
        case Op::kClass:
          ok = sp < n && matchItem(inst, s_[sp]);
          if (ok) {
            ++sp;
            ++pc;
          }
          break;
        case Op::kLineStart:
          ok = lineStartAt(sp);
          ++pc;
          break;
        case Op::kLineEnd:
          ok = lineEndAt(sp);
          ++pc;
          break;
        case Op::kWordBoundary:
        case Op::kNotWordBoundary:
          ok = wordBoundaryAt(sp) == (inst.op == Op::kWordBoundary);
          ++pc;
          break;
        case Op::kSplit:
          if (!push({FrameKind::kBranch, inst.y, sp, 0})) return Outcome::kGaveUp;
          pc = inst.x;
          break;
        case Op::kJump:
          pc = inst.x;
          break;
        case Op::kOpen:
          if (!setRegister(prog_.openRegister(inst.x), sp)) return Outcome::kGaveUp;
          ++pc;
          break;
        case Op::kClose:
          if (!setRegister(2 * inst.x, registers_[prog_.openRegister(inst.x)]) ||
              !setRegister(2 * inst.x + 1, sp)) {
            return Outcome::kGaveUp;
          }
          ++pc;
          break;
        case Op::kBackref: {
          const std::size_t begin = registers_[2 * inst.x];
          const std::size_t end = registers_[2 * inst.x + 1];
          if (begin == RegexSpan::kUnset) {
            ++pc;  // A group that took no part matches the empty text.
            break;
          }
          const std::size_t length = end - begin;
          ok = n - sp >= length;
          for (std::size_t k = 0; ok && k < length; ++k) ok = charsEqual(s_[begin + k], s_[sp + k]);
          if (budget_ < length) return Outcome::kGaveUp;
          budget_ -= length;
          if (ok) {
            sp += length;
            ++pc;
          }
          break;
        }
        case Op::kLookStart:
          if (!push({FrameKind::kLook, inst.x, sp, inst.flag ? 1u : 0u})) return Outcome::kGaveUp;
          ++pc;
          break;
        case Op::kLookEnd: {
          // The assertion's body matched: drop its remaining alternatives (it is atomic).
          std::size_t barrier = stack_.size();
          while (barrier > 0 && stack_[barrier - 1].kind != FrameKind::kLook) --barrier;
          if (barrier == 0) return Outcome::kNoMatch;  // Cannot happen in a compiled program.
          const Frame look = stack_[barrier - 1];
          if (budget_ < stack_.size() - barrier) return Outcome::kGaveUp;
          budget_ -= stack_.size() - barrier;
          if (look.aux == 0) {
            // Keep what the body captured, and the means to undo it on backtracking.
            std::size_t kept = barrier - 1;
            for (std::size_t k = barrier; k < stack_.size(); ++k) {
              if (stack_[k].kind == FrameKind::kRestore) stack_[kept++] = stack_[k];
            }
            stack_.resize(kept);
            sp = look.sp;
            pc = look.pc;
          } else {
            // A negative assertion fails; what the body captured is undone.
            while (stack_.size() >= barrier) {
              const Frame frame = stack_.back();
              stack_.pop_back();
              if (frame.kind == FrameKind::kRestore) registers_[frame.pc] = frame.sp;
            }
            ok = false;
          }
          break;
        }
        case Op::kStepBack:
          ok = sp >= inst.x;
          if (ok) {
            sp -= inst.x;
            ++pc;
          }
          break;
        case Op::kMark:
          if (!setRegister(inst.x, sp)) return Outcome::kGaveUp;
          ++pc;
          break;
        case Op::kLoopCheck:
          // An iteration that matched the empty text ends the loop.
          pc = registers_[inst.x] == sp ? inst.y : pc + 1;
          break;
        case Op::kRepeat: {
          const Inst& item = prog_.code[pc + 1];
          if (inst.flag) {
            std::size_t count = 0;
            while (count < inst.max && sp + count < n && matchItem(item, s_[sp + count])) ++count;
            if (budget_ < count) return Outcome::kGaveUp;
            budget_ -= count;
            ok = count >= inst.min;
            if (ok) {
              const std::size_t fewest = sp + inst.min;
              sp += count;
              if (sp > fewest && !push({FrameKind::kGreedy, pc, sp, fewest})) {
                return Outcome::kGaveUp;
              }
              pc += 2;
            }
          } else {
            std::size_t count = 0;
            while (count < inst.min && sp + count < n && matchItem(item, s_[sp + count])) ++count;
            if (budget_ < count) return Outcome::kGaveUp;
            budget_ -= count;
            ok = count == inst.min;
            if (ok) {
              sp += count;
              if (inst.max > inst.min && !push({FrameKind::kLazy, pc, sp, count})) {
                return Outcome::kGaveUp;
              }
              pc += 2;
            }
          }
          break;
        }
        case Op::kMatch:
          registers_[0] = start;
          registers_[1] = sp;
          return Outcome::kMatched;
      }
      if (ok) continue;

      // Backtrack to the most recent alternative.
      bool resumed = false;
      while (!resumed) {
        if (stack_.empty()) return Outcome::kNoMatch;
        if (budget_ == 0) return Outcome::kGaveUp;
        --budget_;
        const Frame frame = stack_.back();
        stack_.pop_back();
        switch (frame.kind) {
          case FrameKind::kBranch:
            pc = frame.pc;
            sp = frame.sp;
            resumed = true;
            break;
          case FrameKind::kRestore:
            registers_[frame.pc] = frame.sp;
            break;
          case FrameKind::kLook:
            // The body found no match: a negative assertion holds, a positive one fails.
            if (frame.aux != 0) {
              pc = frame.pc;
              sp = frame.sp;
              resumed = true;
            }
            break;
          case FrameKind::kGreedy: {
            sp = frame.sp - 1;
            if (sp > frame.aux) stack_.push_back({FrameKind::kGreedy, frame.pc, sp, frame.aux});
            pc = frame.pc + 2;
            resumed = true;
            break;
          }
          case FrameKind::kLazy: {
            const Inst& repeat = prog_.code[frame.pc];
            if (frame.sp < n && matchItem(prog_.code[frame.pc + 1], s_[frame.sp])) {
              sp = frame.sp + 1;
              const std::size_t count = frame.aux + 1;
              if (count < repeat.max) stack_.push_back({FrameKind::kLazy, frame.pc, sp, count});
              pc = frame.pc + 2;
              resumed = true;
            }
            break;
          }
        }
      }
    }
  }

  const CompiledRegex::Program& prog_;
  std::u32string_view s_;
  std::uint64_t budget_;
  std::vector<std::size_t> registers_;
  std::vector<Frame> stack_;
};

}  // namespace

CompiledRegex::CompiledRegex(std::unique_ptr<const Program> program)
    : program_(std::move(program)) {}
CompiledRegex::~CompiledRegex() = default;

std::shared_ptr<const CompiledRegex> CompiledRegex::create(std::u32string_view pattern,
                                                           CaseRule caseRule, LineRule lineRule) {
  Parser parser(pattern, caseRule);
  const std::optional<int> root = parser.parse();
  if (!root) return nullptr;

  auto program = std::make_unique<Program>();
  program->groupCount = parser.groupCount();
  program->caseRule = caseRule;
  program->lineRule = lineRule;
  program->hasLineBreakLiteral = parser.hasLineBreakLiteral();
  program->classes = std::move(parser.classes);
  Compiler compiler(parser, *program);
  if (!compiler.compile(*root)) return nullptr;

  program->anchored = lineRule == LineRule::kWholeSubject &&
                      startsWithLineStart(parser.nodes, *root, false, parser.backrefs());
  // Matches begin only at line starts, and a match attempt after the first skips to the next
  // one, past a whole "\r\n".
  program->atLineStarts =
      !program->anchored && startsWithLineStart(parser.nodes, *root, true, parser.backrefs());
  if (const std::optional<int> lead = leadingItem(parser.nodes, *root)) {
    // A copy of the item's instruction, kept after the end of the program where it is never run.
    const Node& node = parser.nodes[static_cast<std::size_t>(*lead)];
    Inst item{Op::kClass, false, node.index};
    if (node.kind == NodeKind::kChar) {
      item = {Op::kChar, false, caseRule == CaseRule::kIgnoreCase ? foldCase(node.c) : node.c};
    } else if (node.kind == NodeKind::kAny) {
      item = {Op::kAny};
    }
    program->code.push_back(item);
    program->firstItem = static_cast<std::uint32_t>(program->code.size() - 1);
  }
  return std::shared_ptr<const CompiledRegex>(new CompiledRegex(std::move(program)));
}

std::size_t CompiledRegex::groupCount() const { return program_->groupCount; }

RegexMatches CompiledRegex::findAll(std::u32string_view subject, MatchScope scope) const {
  RegexMatches matches;
  matches.groupCount = program_->groupCount;
  const std::size_t n = subject.size();
  Matcher matcher(*program_, subject, kBaseSteps + kStepsPerCharacter * n);

  std::size_t start = 0;
  while (start <= n) {
    const Outcome outcome = matcher.search(start);
    if (outcome == Outcome::kGaveUp) matches.gaveUp = true;
    if (outcome != Outcome::kMatched) break;
    for (std::size_t group = 0; group <= program_->groupCount; ++group) {
      const RegexSpan span = matcher.span(group);
      matches.spans.push_back(span.end == RegexSpan::kUnset ? RegexSpan{} : span);
    }
    if (scope == MatchScope::kFirstMatch) break;

    const RegexSpan whole = matcher.span(0);
    std::size_t next = whole.end;
    if (whole.end <= whole.begin || whole.end <= start) {
      if (whole.end >= n) break;
      next = whole.end + 1;
    }
    if (next <= start) break;
    start = next;
  }
  return matches;
}

}  // namespace quelvo
