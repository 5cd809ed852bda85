#include "script/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/encoding.h"
#include "text/literals.h"
#include "text/replace.h"

namespace quelvo {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// How much work one search may do before it gives up. A pattern such as "(a+)+$" backtracks
// exponentially on a long run of a's that ends in another character; with these limits it fails
// within milliseconds, while the patterns the system uses need a tiny fraction of them on any
// page head or link.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;

// The compiled form never changes once made, so one compiled pattern serves every object and
// every thread that asks for the same pattern with the same options.
struct CompiledPattern {
  CodePtr code;
  std::size_t groupCount = 0;
};

// Compiled patterns by options and pattern text. The system compiles the same two patterns over
// and over; the cache is emptied when it grows past a small size, so odd patterns cannot make it
// grow without bound.
class PatternCache {
 public:
  std::shared_ptr<const CompiledPattern> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }
  void store(const std::string& key, std::shared_ptr<const CompiledPattern> pattern) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(key, std::move(pattern));
  }

 private:
  static constexpr std::size_t kCapacity = 64;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const CompiledPattern>> entries_;
};

PatternCache& patternCache() {
  static PatternCache cache;
  return cache;
}

// ECMAScript-like matching over UTF-8: "\uhhhh" escapes, a back reference to a group that took no
// part matches the empty text, "$" without multiline matches only at the very end, and "\C" (one
// byte of a character) is refused so that every match begins and ends on a character boundary.
// No PCRE2_UCP: \w, \d, \s and \b stay ASCII. No PCRE2_DOTALL: "." stops at a line break.
std::uint32_t compileOptions(bool caseSensitive, bool multiline) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C |
                          PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  options |= multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  return options;
}

std::shared_ptr<const CompiledPattern> compilePattern(const std::string& utf8Pattern,
                                                      std::uint32_t options) {
  std::string key = std::to_string(options) + ':' + utf8Pattern;
  if (auto cached = patternCache().find(key)) return cached;

  CompileContextPtr context(pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  // A line ends at "\r", "\n" or "\r\n", for "^" and "$" in multiline mode and for ".".
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8Pattern.data()), utf8Pattern.size(),
                             options, &errorCode, &errorOffset, context.get()));
  if (!code) return nullptr;
  // Machine code when the library and the processor support it; the interpreter otherwise.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);

  std::uint32_t groups = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  auto pattern = std::make_shared<CompiledPattern>();
  pattern->code = std::move(code);
  pattern->groupCount = groups;
  patternCache().store(key, pattern);
  return pattern;
}

// The length of the UTF-8 character that begins with this byte.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The length of the GBK character at p, as the conversion to Unicode splits the text: a lead byte
// with a byte of the trail range after it is one character (also when unassigned, then one
// U+FFFD); any other byte is a character of its own. Each such piece gives exactly one Unicode
// character, which is what lets offsets be carried from the UTF-8 form back to the text.
std::size_t gbkLength(const unsigned char* p, std::size_t left) {
  if (left >= 2 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
    return 2;
  }
  return 1;
}

// For every character boundary in the UTF-8 form of a text, the byte offset of the same boundary
// in the text; the entry after the last byte holds the text's size. Entries inside a character
// are never read, because matches begin and end on character boundaries.
std::vector<std::size_t> boundaryOffsets(const Text& gbk, const std::string& utf8) {
  std::vector<std::size_t> offsets(utf8.size() + 1, gbk.size());
  const auto* text = reinterpret_cast<const unsigned char*>(gbk.data());
  std::size_t g = 0;
  std::size_t u = 0;
  while (u < utf8.size()) {
    offsets[u] = g;
    u += utf8Length(static_cast<unsigned char>(utf8[u]));
    if (g < gbk.size()) g += gbkLength(text + g, gbk.size() - g);
  }
  return offsets;
}

}  // namespace

struct RegexObject::Instance {
  std::shared_ptr<const CompiledPattern> compiled;
  Text pattern;
  bool global = true;
};

// The matches of one execute, as byte ranges of the subject: for each match the range of the
// whole match followed by one range per group; a group that took no part has begin == kUnset.
struct RegexObject::Matches {
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
  struct Span {
    std::size_t begin = kUnset;
    std::size_t end = kUnset;
  };

  std::size_t groupCount = 0;
  std::vector<Span> spans;

  std::size_t count() const { return spans.size() / (groupCount + 1); }
  // The span of group (0 is the whole match) of match index, both 0-based; null when absent.
  const Span* find(long long index, long long group) const {
    if (index < 0 || group < 0 || static_cast<std::size_t>(index) >= count() ||
        static_cast<std::size_t>(group) > groupCount) {
      return nullptr;
    }
    const Span& span =
        spans[static_cast<std::size_t>(index) * (groupCount + 1) + static_cast<std::size_t>(group)];
    return span.begin == kUnset ? nullptr : &span;
  }
};

RegexObject::RegexObject() = default;
RegexObject::RegexObject(const RegexObject&) = default;
RegexObject& RegexObject::operator=(const RegexObject&) = default;
RegexObject::~RegexObject() = default;

bool RegexObject::execute(const Text& pattern, const Text& subject, bool caseSensitive,
                          bool multiline, bool global, bool quoteMarker) {
  regExp_.reset();
  matches_.reset();
  const Text written = quoteMarker ? replaceText(pattern, kQuoteMarker, Text("\"")) : pattern;
  subject_ = subject;

  auto compiled = compilePattern(textToUtf8(written), compileOptions(caseSensitive, multiline));
  if (!compiled) return false;

  MatchDataPtr data(pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  MatchContextPtr context(pcre2_match_context_create(nullptr));
  if (!data || !context) return false;
  pcre2_set_match_limit(context.get(), kMatchLimit);
  pcre2_set_depth_limit(context.get(), kDepthLimit);

  const std::string utf8 = textToUtf8(subject_);
  const auto* utf8Subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
  const std::vector<std::size_t> offsets = boundaryOffsets(subject_, utf8);
  auto matches = std::make_shared<Matches>();
  matches->groupCount = compiled->groupCount;

  // Left to right without overlap. After an empty match the next search starts one character
  // further on, so that it cannot find the same empty match again.
  std::size_t start = 0;
  while (start <= utf8.size()) {
    int result = pcre2_match(compiled->code.get(), utf8Subject, utf8.size(), start, 0, data.get(),
                             context.get());
    if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
      result = pcre2_match(compiled->code.get(), utf8Subject, utf8.size(), start, PCRE2_NO_JIT,
                           data.get(), context.get());
    }
    // No further match, the work limit reached or any other error: the matches end here.
    if (result < 0) break;

    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    for (std::size_t group = 0; group <= matches->groupCount; ++group) {
      Matches::Span span;
      if (group < pairs && ovector[2 * group] != PCRE2_UNSET && ovector[2 * group] <= utf8.size() &&
          ovector[2 * group + 1] <= utf8.size()) {
        const std::size_t begin = ovector[2 * group];
        const std::size_t end = ovector[2 * group + 1] < begin ? begin : ovector[2 * group + 1];
        span.begin = offsets[begin];
        span.end = offsets[end];
      }
      matches->spans.push_back(span);
    }
    if (!global) break;

    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    std::size_t next = end;
    if (end <= begin || end <= start) {
      if (end >= utf8.size()) break;
      next = end + utf8Length(static_cast<unsigned char>(utf8[end]));
    }
    if (next <= start) break;
    start = next;
  }

  regExp_ = std::make_shared<const Instance>(Instance{std::move(compiled), written, global});
  matches_ = std::move(matches);
  return true;
}

Text RegexObject::getPattern() const { return regExp_ ? regExp_->pattern : Text(); }

Text RegexObject::replace(const Text& replacement) const {
  if (!regExp_ || !matches_) return Text();
  const std::string_view subject = subject_.view();
  const std::string_view with = replacement.view();
  const std::size_t groupCount = matches_->groupCount;
  std::string out;
  std::size_t copied = 0;

  for (std::size_t m = 0; m < matches_->count(); ++m) {
    const Matches::Span* whole = matches_->find(static_cast<long long>(m), 0);
    if (whole == nullptr || whole->begin < copied) continue;
    out += subject.substr(copied, whole->begin - copied);
    auto appendGroup = [&](std::size_t group) {
      if (const Matches::Span* span =
              matches_->find(static_cast<long long>(m), static_cast<long long>(group))) {
        out += subject.substr(span->begin, span->end - span->begin);
      }
    };

    // "$" is below the trail-byte range of GBK, so every "$" byte is a character of its own and
    // the byte after it begins a character.
    for (std::size_t i = 0; i < with.size(); ++i) {
      if (with[i] != '$' || i + 1 >= with.size()) {
        out += with[i];
        continue;
      }
      const char next = with[i + 1];
      if (next == '$') {
        out += '$';
        ++i;
      } else if (next == '&') {
        appendGroup(0);
        ++i;
      } else if (next == '`') {
        out += subject.substr(0, whole->begin);
        ++i;
      } else if (next == '\'') {
        out += subject.substr(whole->end);
        ++i;
      } else if (next >= '0' && next <= '9') {
        // Two digits when they name a group, else one digit when it does; "$0" and a number of
        // no group stay as they are.
        const std::size_t one = static_cast<std::size_t>(next - '0');
        std::size_t two = 0;
        const bool hasSecond = i + 2 < with.size() && with[i + 2] >= '0' && with[i + 2] <= '9';
        if (hasSecond) two = one * 10 + static_cast<std::size_t>(with[i + 2] - '0');
        if (hasSecond && two >= 1 && two <= groupCount) {
          appendGroup(two);
          i += 2;
        } else if (one >= 1 && one <= groupCount) {
          appendGroup(one);
          ++i;
        } else {
          out += '$';
        }
      } else {
        out += '$';
      }
    }
    copied = whole->end;
  }
  out += subject.substr(copied);
  return Text(std::move(out));
}

int RegexObject::matchCount() const { return matches_ ? static_cast<int>(matches_->count()) : 0; }

Text RegexObject::matchText(int index, Position* position) const {
  return spanText(index, 0, position);
}

Text RegexObject::subMatchText(int matchIndex, int groupIndex, Position* position) const {
  // Group 0 would be the whole match; groups are counted from 1 here.
  return spanText(matchIndex, groupIndex < 1 ? -1 : groupIndex, position);
}

Text RegexObject::spanText(int matchIndex, int group, Position* position) const {
  const Matches::Span* span =
      matches_ ? matches_->find(static_cast<long long>(matchIndex) - 1, group) : nullptr;
  if (position != nullptr) *position = span ? static_cast<Position>(span->begin) : kNotFound;
  if (span == nullptr) return Text();
  return Text(subject_.view().substr(span->begin, span->end - span->begin));
}

int RegexObject::subMatchCount() const {
  return matches_ && matches_->count() > 0 ? static_cast<int>(matches_->groupCount) : 0;
}

}  // namespace quelvo
