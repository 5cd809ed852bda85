#include "script/regex_object.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/encoding.h"
#include "text/literals.h"
#include "text/replace.h"

namespace quelvo {
namespace {

// The length of the GBK character at p, as the conversion to Unicode splits the text: a lead byte
// with a byte of the trail range after it is one character (also when unassigned, then one
// U+FFFD); any other byte is a character of its own. Each such piece gives exactly one Unicode
// character, which is what lets offsets be carried from the characters back to the text.
std::size_t gbkLength(const unsigned char* p, std::size_t left) {
  if (left >= 2 && p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
    return 2;
  }
  return 1;
}

// A text as code points for the engine, one for each GBK character.
std::u32string toCodePoints(const Text& text) {
  const std::u16string units = textToUtf16(text);
  return std::u32string(units.begin(), units.end());
}

// A subject as code points, with the byte offset in the text of every character boundary (the
// entry after the last character holds the text's size).
struct DecodedSubject {
  std::u32string characters;
  std::vector<std::size_t> offsets;
};

DecodedSubject decodeSubject(const Text& subject) {
  DecodedSubject decoded;
  const auto* bytes = reinterpret_cast<const unsigned char*>(subject.data());
  for (std::size_t g = 0; g < subject.size(); g += gbkLength(bytes + g, subject.size() - g)) {
    decoded.offsets.push_back(g);
  }
  decoded.offsets.push_back(subject.size());
  decoded.characters = toCodePoints(subject);
  const std::size_t count = decoded.offsets.size() - 1;
  if (decoded.characters.size() != count) {
    // The conversion split the text differently; convert it one character at a time instead.
    decoded.characters.clear();
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t begin = decoded.offsets[k];
      const std::u32string one =
          toCodePoints(Text(subject.view().substr(begin, decoded.offsets[k + 1] - begin)));
      decoded.characters.push_back(one.size() == 1 ? one[0] : char32_t{0xFFFD});
    }
  }
  return decoded;
}

// The 0-based offset of the first occurrence of sought in the text at or after the character
// boundary from, stepping over the text a whole character at a time as the matching splits it;
// from itself for the empty text, ByteOffset::kNone when there is none.
ByteOffset findFrom(std::string_view text, std::string_view sought, std::size_t from,
                    CaseRule caseRule) {
  if (sought.empty()) return static_cast<ByteOffset>(from);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = from; i < text.size() && text.size() - i >= sought.size();
       i += gbkLength(bytes + i, text.size() - i)) {
    if (ascii::equalBytes(text.data() + i, sought.data(), sought.size(), caseRule)) {
      return static_cast<ByteOffset>(i);
    }
  }
  return ByteOffset::kNone;
}

}  // namespace

// The pattern as written for the last execute; compiled is null when it did not compile.
struct RegexObject::Instance {
  std::shared_ptr<const CompiledRegex> compiled;
  Text pattern;
  CaseRule caseRule = CaseRule::kIgnoreCase;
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

bool RegexObject::execute(const Text& pattern, const Text& subject, const RegexOptions& options) {
  regExp_.reset();
  matches_.reset();
  const Text written = options.quoteMarker == QuoteMarkerRule::kStandsForQuote
                           ? replaceText(pattern, kQuoteMarker, Text("\""))
                           : pattern;
  subject_ = subject;

  auto compiled = CompiledRegex::create(toCodePoints(written), options.caseRule, options.lineRule);
  regExp_ = std::make_shared<const Instance>(Instance{compiled, written, options.caseRule});
  if (!compiled) return false;

  const DecodedSubject decoded = decodeSubject(subject_);
  const RegexMatches found = compiled->findAll(decoded.characters, options.scope);
  auto matches = std::make_shared<Matches>();
  matches->groupCount = found.groupCount;
  matches->spans.reserve(found.spans.size());
  for (const RegexSpan& span : found.spans) {
    Matches::Span bytes;
    if (span.isSet() && span.end <= decoded.characters.size() && span.begin <= span.end) {
      bytes.begin = decoded.offsets[span.begin];
      bytes.end = decoded.offsets[span.end];
    }
    matches->spans.push_back(bytes);
  }
  matches_ = std::move(matches);
  return true;
}

Text RegexObject::getPattern() const { return regExp_ ? regExp_->pattern : Text(); }

Text RegexObject::replace(const Text& replacement) const {
  if (!regExp_ || !regExp_->compiled || !matches_) return Text();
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

Text RegexObject::matchText(int index, ByteOffset* position) const {
  return spanText(index, 0, position);
}

Text RegexObject::subMatchText(int matchIndex, int groupIndex, ByteOffset* position) const {
  // Group 0 would be the whole match; groups are counted from 1 here.
  return spanText(matchIndex, groupIndex < 1 ? -1 : groupIndex, position);
}

Text RegexObject::spanText(int matchIndex, int group, ByteOffset* position) const {
  const Matches::Span* span =
      matches_ ? matches_->find(static_cast<long long>(matchIndex) - 1, group) : nullptr;
  if (position != nullptr) *position = ByteOffset::kNone;
  if (span == nullptr) return Text();
  Text text(subject_.view().substr(span->begin, span->end - span->begin));
  if (position != nullptr) {
    // Searched for from where the match begins, as the script object reports it; for the whole
    // match that is always its own place, while a group's text may occur earlier in the match.
    const Matches::Span* whole = matches_->find(static_cast<long long>(matchIndex) - 1, 0);
    *position = findFrom(subject_.view(), text.view(), whole->begin, regExp_->caseRule);
  }
  return text;
}

int RegexObject::subMatchCount() const {
  return matches_ && matches_->count() > 0 ? static_cast<int>(matches_->groupCount) : 0;
}

}  // namespace quelvo
