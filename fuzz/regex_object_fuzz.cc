// A fuzzed pattern over a fuzzed subject: compiling, matching and every read must stay bounded,
// and where PCRE2 is at hand our engine must agree with it: refuse what PCRE2 refuses, and find
// the same matches and groups.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "script/regex_engine.h"
#include "script/regex_object.h"
#include "text/encoding.h"
#ifdef QUELVO_FUZZ_WITH_PCRE2
#include "support/pcre2_oracle.h"
#endif

namespace {

using namespace quelvo;

#ifdef QUELVO_FUZZ_WITH_PCRE2
std::u32string codePoints(const Text& text) {
  const std::u16string units = textToUtf16(text);
  return std::u32string(units.begin(), units.end());
}

void compareWithPcre2(const Text& pattern, const Text& subject, const RegexOptions& options) {
  using testing::Pcre2Oracle;
  const std::u32string written = codePoints(pattern);
  const std::u32string characters = codePoints(subject);
  const Pcre2Oracle oracle(written, options.caseRule, options.lineRule);
  const auto ours = CompiledRegex::create(written, options.caseRule, options.lineRule);
  if (!oracle.compiled()) {
    // PCRE2's own size limit for the compiled form is not one of ours.
    if (ours && !oracle.refusedAsTooLarge()) __builtin_trap();
    return;
  }
  if (!ours) return;  // Syntax that PCRE2 has and ours does not.
  const RegexMatches expected = oracle.findAll(characters, options.scope).matches;
  const RegexMatches found = ours->findAll(characters, options.scope);
  if (expected.gaveUp || found.gaveUp) return;
  if (expected.groupCount != found.groupCount) __builtin_trap();
  if (expected.spans == found.spans) return;
  // PCRE2's start optimizations miss matches in a few patterns; without them it must agree.
  const Pcre2Oracle unoptimized(written, options.caseRule, options.lineRule,
                                Pcre2Oracle::StartOptimizations::kOff);
  if (unoptimized.findAll(characters, options.scope).matches.spans != found.spans) {
    __builtin_trap();
  }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput input(data, size);
  const Text pattern(input.text());
  const Text subject(input.text());
  const Text replacement(input.text());
  RegexOptions options;
  options.caseRule = input.flag() ? CaseRule::kMatchCase : CaseRule::kIgnoreCase;
  options.scope = input.flag() ? MatchScope::kAllMatches : MatchScope::kFirstMatch;
  options.lineRule = input.flag() ? LineRule::kWholeSubject : LineRule::kMultiline;
  options.quoteMarker = QuoteMarkerRule::kStandsForQuote;

  RegexObject regex;
  const bool compiled = regex.execute(pattern, subject, options);
#ifdef QUELVO_FUZZ_WITH_PCRE2
  compareWithPcre2(regex.getPattern(), subject, options);
#endif
  if (!compiled) {
    if (regex.matchCount() != 0 || !regex.matchText(1).empty()) __builtin_trap();
    return 0;
  }
  const int count = regex.matchCount();
  for (int i = 0; i <= count + 1 && i < 64; ++i) {
    ByteOffset offset{0};
    const Text match = regex.matchText(i, &offset);
    if (match.size() > subject.size()) __builtin_trap();
    const auto position = static_cast<std::int64_t>(offset);
    if (offset != ByteOffset::kNone &&
        (position < 0 || static_cast<std::size_t>(position) + match.size() > subject.size())) {
      __builtin_trap();
    }
    for (int g = 0; g <= regex.subMatchCount() + 1 && g < 16; ++g) {
      const Text group = regex.subMatchText(i, g, &offset);
      if (group.size() > subject.size()) __builtin_trap();
    }
  }
  static_cast<void>(regex.replace(replacement));
  return 0;
}
