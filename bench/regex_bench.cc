// The two patterns the system runs, with our own engine and with PCRE2 (set up as the
// regular-expression object once ran it, machine code included):
// - the charset probe "<meta.+?charset=[^\w]?([-\w]+)" over the first 1,024 bytes of a page;
// - the item id "6[0-9]{18}" over a pasted link.
// "compile and match" rows compile the pattern on every call, as an execute does; "match" rows
// compile it once. Our rows take the subject as code points; the PCRE2 rows also turn it into
// UTF-8 and map the offsets back, as the object did. The RegexObject rows are the whole execute
// and read, GBK conversion included.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "script/regex_engine.h"
#include "script/regex_object.h"
#include "text/encoding.h"
#include "text/text.h"
#ifdef QUELVO_BENCH_WITH_PCRE2
#include "support/pcre2_oracle.h"
#endif

namespace {

using namespace quelvo;

constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr std::string_view kIdPattern = "6[0-9]{18}";

// A page head as the probe sees it: the first 1,024 bytes, with the declaration after a few
// other meta tags and Chinese text.
Text pageHead() {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
      "<meta name=\"keywords\" content=\"";
  for (int i = 0; i < 6; ++i) head += "\xCE\xF7\xB9\xCF\xCA\xD3\xC6\xB5,";  // GBK text
  head +=
      "\">\n<meta name=\"description\" content=\"a page about a video\">\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n"
      "<title>\xCA\xD3\xC6\xB5</title>\n<link rel=\"stylesheet\" href=\"/static/main.css\">\n"
      "<script>window.__INITIAL_STATE__={\"item\":{\"id\":\"6912345678901234567\"}};</script>\n";
  while (head.size() < 1024) head += "<!-- padding -->";
  head.resize(1024);
  return Text(head);
}

Text link() {
  return Text("https://www.ixigua.com/6912345678901234567/?logTag=a1b2c3d4e5f6&app=video_article");
}

std::u32string codePoints(const Text& text) {
  const std::u16string units = textToUtf16(text);
  return std::u32string(units.begin(), units.end());
}

const Text& subjectFor(int which) {
  static const Text head = pageHead();
  static const Text url = link();
  return which == 0 ? head : url;
}
std::u32string_view patternFor(int which, std::u32string& storage) {
  const std::string_view pattern = which == 0 ? kCharsetPattern : kIdPattern;
  storage.assign(pattern.begin(), pattern.end());
  return storage;
}
const char* nameFor(int which) { return which == 0 ? "charset probe, 1 KB head" : "item id, link"; }

void oursCompileAndMatch(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::u32string storage;
  const std::u32string_view pattern = patternFor(which, storage);
  const std::u32string subject = codePoints(subjectFor(which));
  for (auto _ : state) {
    const auto regex = CompiledRegex::create(pattern, CaseRule::kIgnoreCase, LineRule::kMultiline);
    const RegexMatches matches = regex->findAll(subject, MatchScope::kAllMatches);
    if (matches.count() != 1) state.SkipWithError("no match");
    benchmark::DoNotOptimize(matches.spans.data());
  }
  state.SetLabel(nameFor(which));
}
BENCHMARK(oursCompileAndMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void oursMatch(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::u32string storage;
  const auto regex = CompiledRegex::create(patternFor(which, storage), CaseRule::kIgnoreCase,
                                           LineRule::kMultiline);
  const std::u32string subject = codePoints(subjectFor(which));
  for (auto _ : state) {
    const RegexMatches matches = regex->findAll(subject, MatchScope::kAllMatches);
    if (matches.count() != 1) state.SkipWithError("no match");
    benchmark::DoNotOptimize(matches.spans.data());
  }
  state.SetLabel(nameFor(which));
}
BENCHMARK(oursMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void regexObjectExecuteAndRead(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Text pattern(which == 0 ? kCharsetPattern : kIdPattern);
  const Text& subject = subjectFor(which);
  for (auto _ : state) {
    RegexObject regex;
    const bool compiled = regex.execute(pattern, subject);
    const Text read = which == 0 ? regex.subMatchText(1, 1) : regex.matchText(1);
    if (!compiled || read.empty()) state.SkipWithError("no match");
    benchmark::DoNotOptimize(read.data());
  }
  state.SetLabel(nameFor(which));
}
BENCHMARK(regexObjectExecuteAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef QUELVO_BENCH_WITH_PCRE2
using testing::Pcre2Oracle;

void pcre2CompileAndMatch(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::u32string storage;
  const std::u32string_view pattern = patternFor(which, storage);
  const std::u32string subject = codePoints(subjectFor(which));
  for (auto _ : state) {
    const Pcre2Oracle regex(pattern, CaseRule::kIgnoreCase, LineRule::kMultiline);
    const RegexMatches matches =
        regex.findAll(subject, MatchScope::kAllMatches, Pcre2Oracle::Runner::kMachineCode).matches;
    if (matches.count() != 1) state.SkipWithError("no match");
    benchmark::DoNotOptimize(matches.spans.data());
  }
  state.SetLabel(nameFor(which));
}
BENCHMARK(pcre2CompileAndMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void pcre2Match(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  std::u32string storage;
  const Pcre2Oracle regex(patternFor(which, storage), CaseRule::kIgnoreCase, LineRule::kMultiline);
  const std::u32string subject = codePoints(subjectFor(which));
  for (auto _ : state) {
    const RegexMatches matches =
        regex.findAll(subject, MatchScope::kAllMatches, Pcre2Oracle::Runner::kMachineCode).matches;
    if (matches.count() != 1) state.SkipWithError("no match");
    benchmark::DoNotOptimize(matches.spans.data());
  }
  state.SetLabel(nameFor(which));
}
BENCHMARK(pcre2Match)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
