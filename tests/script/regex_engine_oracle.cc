// Our regular-expression engine against PCRE2, configured as the regular-expression object once
// ran it: the same patterns over the same subjects must give the same matches and groups, and a
// pattern that PCRE2 refuses must be refused. Built only where PCRE2 is installed (Linux).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "script/regex_engine.h"
#include "support/pcre2_oracle.h"

namespace quelvo {
namespace {

using testing::Pcre2Oracle;

// Each UTF-16 code unit of the decoded text becomes one char32_t element, the form in which both
// engines take patterns and subjects.
std::u32string u32(std::string_view utf8) {
  const std::u16string units = platform::decodeUtf8(utf8);
  return std::u32string(units.begin(), units.end());
}

std::string describe(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// Renders a result as an optional "gave up;" prefix and then one brace group per match, listing
// groups 0 through groupCount as [begin,end) spans or "-" when unset; one match over 0..2 whose
// group 1 took no part prints " {[0,2) -}".
std::string describe(const RegexMatches& matches) {
  std::string out = matches.gaveUp ? "gave up;" : "";
  for (std::size_t m = 0; m < matches.count(); ++m) {
    out += " {";
    for (std::size_t g = 0; g <= matches.groupCount; ++g) {
      const RegexSpan& span = matches.span(m, g);
      out += span.isSet() ? "[" + std::to_string(span.begin) + "," + std::to_string(span.end) + ")"
                          : std::string("-");
      if (g < matches.groupCount) out += " ";
    }
    out += "}";
  }
  return out;
}

// One combination of case rule, line rule and scope under which compare runs a pattern.
struct OptionSet {
  CaseRule caseRule;
  LineRule lineRule;
  MatchScope scope;
};
// Only four of the eight combinations are run, and the first-match scope appears only with case
// matched over the whole subject.
constexpr OptionSet kAllOptions[] = {
    {CaseRule::kIgnoreCase, LineRule::kMultiline, MatchScope::kAllMatches},
    {CaseRule::kMatchCase, LineRule::kMultiline, MatchScope::kAllMatches},
    {CaseRule::kIgnoreCase, LineRule::kWholeSubject, MatchScope::kAllMatches},
    {CaseRule::kMatchCase, LineRule::kWholeSubject, MatchScope::kFirstMatch},
};

// How the comparisons came out, for the summary each test prints.
struct Tally {
  long agreed = 0;       // both compiled and found the same matches
  long bothRefused = 0;  // both refused the pattern
  long unsupported = 0;  // PCRE2 compiled a pattern that our engine refuses
  long gaveUp = 0;       // either engine spent its budget, so the matches were not compared
  // Raised when PCRE2 refuses what ours compiles, or when ours differs even from PCRE2 run without
  // start optimizations; each increment comes with a test failure.
  long disagreed = 0;
  long machineCodeDiffered = 0;  // PCRE2's machine code and interpreter disagreed
  // Ours agreed with PCRE2 without its start optimizations, which disagreed with it.
  long startOptimizationDiffered = 0;

  // Prints every count on one line labelled with what; printing never fails a test, the EXPECT
  // lines after it do.
  void print(const char* what) const {
    std::printf(
        "[ oracle   ] %s: %ld agreed, %ld refused by both, %ld refused by ours only, "
        "%ld gave up, %ld disagreed; PCRE2's machine code differed from its interpreter %ld "
        "times, its start optimizations %ld times\n",
        what, agreed, bothRefused, unsupported, gaveUp, disagreed, machineCodeDiffered,
        startOptimizationDiffered);
  }
};

// Runs the pattern over every subject under every option set with both engines. With
// mustCompile, our engine refusing a pattern that PCRE2 compiles is a failure.
void compare(std::u32string_view pattern, const std::vector<std::u32string>& subjects,
             bool mustCompile, Tally& tally) {
  for (const OptionSet& options : kAllOptions) {
    // Both engines are compiled anew for each option set, since the case and line rules are fixed
    // at compilation while the scope goes only to findAll.
    const Pcre2Oracle oracle(pattern, options.caseRule, options.lineRule);
    const auto ours = CompiledRegex::create(pattern, options.caseRule, options.lineRule);
    // A PCRE2 refusal settles the case on its own: ours must refuse too, and no subject is run
    // either way.
    if (!oracle.compiled()) {
      if (ours) {
        ++tally.disagreed;
        ADD_FAILURE() << "PCRE2 refuses /" << describe(pattern) << "/ but ours compiles it";
      } else {
        ++tally.bothRefused;
      }
      continue;
    }
    // Ours refusing what PCRE2 compiles is a failure only under mustCompile; the refusal and
    // random-syntax tests pass false, so there it is only counted.
    if (!ours) {
      ++tally.unsupported;
      if (mustCompile) ADD_FAILURE() << "ours refuses /" << describe(pattern) << "/";
      continue;
    }
    for (const std::u32string& subject : subjects) {
      // The interpreter run is the reference; the machine-code run is compared with it and only
      // counted, never failed, and its give-up flag plays no part.
      const RegexMatches expected = oracle.findAll(subject, options.scope).matches;
      const RegexMatches machineCode =
          oracle.findAll(subject, options.scope, Pcre2Oracle::Runner::kMachineCode).matches;
      if (machineCode.spans != expected.spans) ++tally.machineCodeDiffered;
      const RegexMatches found = ours->findAll(subject, options.scope);
      // Only the interpreter run and ours are checked for giving up.
      if (expected.gaveUp || found.gaveUp) {
        ++tally.gaveUp;
        continue;
      }
      // Agreement needs both the group count and every span to be equal.
      if (expected.groupCount == found.groupCount && expected.spans == found.spans) {
        ++tally.agreed;
        continue;
      }
      // On a mismatch PCRE2 is compiled again with its start optimizations off and run once more.
      // If ours equals that result, the difference is counted against PCRE2 with no failure raised
      // here, though the table test still expects that count to be zero. This second check
      // compares spans only, not group counts.
      const Pcre2Oracle unoptimized(pattern, options.caseRule, options.lineRule,
                                    Pcre2Oracle::StartOptimizations::kOff);
      if (unoptimized.findAll(subject, options.scope).matches.spans == found.spans) {
        ++tally.startOptimizationDiffered;
      } else {
        ++tally.disagreed;
        // The message names the pattern, the subject and any non-default rule, followed by both
        // results as describe renders them.
        ADD_FAILURE() << "/" << describe(pattern) << "/ over \"" << describe(subject) << "\""
                      << (options.caseRule == CaseRule::kIgnoreCase ? " ignoring case" : "")
                      << (options.lineRule == LineRule::kMultiline ? " multiline" : "")
                      << "\n  PCRE2:" << describe(expected) << "\n  ours: " << describe(found);
      }
    }
  }
}

// Hand-picked patterns, each over a few subjects. They cover quantifier limits, brace and bracket
// forms that are not counts or plain ranges, escapes, line breaks of every kind, lookaround, empty
// patterns, back references, and case folding beyond ASCII.
TEST(RegexEngineOracle, TableOfPatternsAgrees) {
  struct Case {
    const char* pattern;
    std::vector<const char*> subjects;
  };
  const Case cases[] = {
      {"6[0-9]{18}",
       {"https://www.ixigua.com/6912345678901234567/?a=1", "x61234567890123456789",
        "a/1236/77760000000000000000001", "612345678901234567", ""}},
      {"<meta.+?charset=[^\\w]?([-\\w]+)",
       {"<html><head><meta charset=\"utf-8\"><title>x</title>",
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GBK\">",
        "<meta charset='ISO-8859-1' /><meta charset=big5>", "<meta name=\"a\">\r\n<p>charset=x",
        "<head><title>标题</title>\r\n<meta content=\"中文\" charset=\"GB18030\">"}},
      {"abc", {"ABC abc aBc", "中abc"}},
      {"a|ab|abc", {"abc ab a", "xabcx"}},
      {"(a|ab)(c|bcd)(d*)", {"abcd", "abcdd acd"}},
      {"(a+)+b", {"aaab", "ab aab", "aaaa"}},
      {"(a*)*b", {"aab", "b", "x"}},
      {"(a*)+b", {"aab", "b", "x"}},
      {"(a|)*b", {"aab", "b"}},
      {"(a?){3}", {"aa", "", "aaaa"}},
      {"(a|b)*?c", {"abac", "c", "ab"}},
      {"(?:(a)|b)+", {"ab", "ba", "bab"}},
      {"(?:(a)|(b))+", {"ab", "ba"}},
      {"(\\w)\\1", {"aa bb ab Aa", "xyyz"}},
      {"(a)|\\1b", {"b ab", "a"}},
      {"(a\\1?)+", {"aaa", "aaaa"}},
      {"\\1(a)", {"aa", "a"}},
      {"(x)?y\\1", {"y", "xyx", "yx"}},
      {"x{2,3}?", {"xxxx", "x"}},
      {"x{2,}", {"xxxxx x xx"}},
      {"x{0}y", {"xy"}},
      {"(ab){2}", {"ababab"}},
      {"(ab){1,2}?c", {"ababc abc"}},
      {"(a|b){2,4}", {"abababab", "a"}},
      {"((a)|(b))*", {"ab", "ba", ""}},
      {"a{", {"a{ a"}},
      {"a{,3}", {"a{,3}"}},
      {"a{1", {"a{1"}},
      {"x{1,2}{", {"xx{"}},
      {"]}", {"a]}"}},
      {"[]a]+", {"]a]b"}},
      {"[^]a]+", {"]a]bc"}},
      {"[a-]+", {"a-b"}},
      {"[:a]+", {"a:b"}},
      {"[:a]:]", {"a:]"}},
      {"[^:a:]", {"a:b"}},
      {"[-a]+", {"a-b"}},
      {"[\\w-]+", {"a-b_c d"}},
      {"[\\d.]+", {"1.5 x 22"}},
      {"[^\\W\\d]+", {"ab12_c d"}},
      {"[\\s\\S]", {"a\r\n中"}},
      {"[a-z]+", {"Hello World 中文"}},
      {"[^a-z]+", {"Hello World 中文"}},
      {"[\\x41-\\x43]+", {"ABCD abcd"}},
      {"\\u4E2D+", {"中中文中"}},
      {"[\\u4E00-\\u9FA5]+", {"abc中文def标题"}},
      {"\\x41\\xg\\u12\\U", {"Axgu12U", "axgU12u"}},
      {"\\t\\f\\a\\e", {"\t\f\a\x1B"}},
      {"\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\^\\$\\\\\\/\\-", {".*+?()[]{}|^$\\/-"}},
      {"\\中", {"中"}},
      {".", {"a\r\nb\r\n中"}},
      {".+", {"ab\r\ncd\ne\rf"}},
      {"^", {"a\r\nb\n", "\r\n\r\n", "", "a\rb"}},
      {"$", {"a\r\nb\n", "\r\n\r\n", "", "a\rb"}},
      {"^\\w*$", {"ab\r\ncd\n\nef", "ab\n"}},
      {"^$", {"\n\n", "\r\n", ""}},
      {"^(\\n)\\1?", {"a\r\n\n", "\r\n"}},
      {".*(\\n)\\1?", {"a\r\n\n", "\r\n"}},
      {"(.*)(\\n)\\1?", {"a\r\n\n", "\r\n"}},
      {"(.*)(\\n)\\2?", {"a\r\n\n", "\r\n"}},
      {"x*", {"a\r\nb", "中a"}},
      {"\\s*", {"a \r\n b"}},
      {"\\r?\\n|^", {"a\r\nb"}},
      {"[\\n]|^", {"a\r\nb"}},
      {"\\b", {"ab cd", "中a中"}},
      {"\\B", {"ab cd", "中a中"}},
      {"\\bfoo\\b", {"foo foobar barfoo foo_ foo-"}},
      {"\\d+|\\D+", {"ab12cd34"}},
      {"\\w+", {"héllo wörld ab_1"}},
      {"\\s+", {"a \t\n\v\f\rb\u00A0c"}},
      {"(?=a)", {"aba"}},
      {"(?=(\\w+))\\w", {"abc d"}},
      {"(?!a)\\w", {"abc"}},
      {"(?!(a))b", {"ab"}},
      {"a(?=b)|a(?!c)", {"ab ac ad"}},
      {"(?=a(?=b))ab", {"abab"}},
      {"(?<=a)b", {"ab bb cab"}},
      {"(?<!a)b", {"ab bb cab"}},
      {"(?<=ab|c)d", {"abd cd bd"}},
      {"(?<=(a)b)c", {"abc"}},
      {"(?<=^|,)\\w+", {"a,b,,c"}},
      {"(?<=\\b)x", {"x ax"}},
      {"(?<=\\r)\\n", {"\r\n\n"}},
      {"", {"abc", ""}},
      {"()", {"ab"}},
      {"(|a)+", {"aa"}},
      {"a||b", {"ab"}},
      {"(?:)", {"a"}},
      {"ΣΑΣ", {"σας ΣΑΣ σαΣ"}},
      {"[α-ω]+", {"ΑΒΓ αβγ"}},
      {"привет", {"ПРИВЕТ Привет"}},
      {"[а-я]+", {"ПРИВЕТ мир"}},
      {"ＡＢＣ", {"ａｂｃ ＡＢＣ"}},
      {"ⅰ+", {"ⅠⅡⅰ"}},
      {"k", {"K k \u212A"}},
      {"s", {"S s \u017F"}},
      {"\\u212A", {"K k"}},
      {"[k-l]+", {"KLkl\u212A"}},
      {"[^k]", {"K\u212A"}},
      {"(k)\\1", {"kK Kk"}},
  };
  Tally tally;
  for (const Case& c : cases) {
    // The trace shows the table pattern in its source form on every failure raised inside compare.
    SCOPED_TRACE(c.pattern);
    std::vector<std::u32string> subjects;
    for (const char* subject : c.subjects) subjects.push_back(u32(subject));
    // mustCompile is true: every table pattern that PCRE2 compiles must be compiled by ours.
    compare(u32(c.pattern), subjects, true, tally);
  }
  tally.print("table");
  // Give-ups and machine-code differences are printed but not checked.
  EXPECT_EQ(tally.disagreed, 0);
  EXPECT_EQ(tally.unsupported, 0);
  EXPECT_EQ(tally.startOptimizationDiffered, 0);
}

// A pattern PCRE2 refuses must be refused by ours. One that both compile is still run over "a" and
// compared, so the list passes as long as no comparison disagrees.
TEST(RegexEngineOracle, BothRefuseWhatPcre2Refuses) {
  const char* patterns[] = {
      "(",       "[a-",       "a{2,1}",   "*a",        "a)",       "\\",           "a**",
      "a{2}{3}", "a*{2}",     "^*",       "$+",        "\\b+",     "[\\d-z]",      "[a-\\d]",
      "[z-a]",   "{3}",       "a{65536}", "\\8",       "\\2(a)",   "(a)\\2",       "[]",
      "[^]",     "\\y",       "\\c",      "[\\B]",     "(?<=a+)x", "(?<=(a|bc))x", "(?<!\\1)(a)",
      "a|*",     "(*)",       "(?<x",     "a???",      "x{99999}", "\\k",          "(?",
      "(?<",     "[[:foo:]]", "\\uD800",  "[:alpha:]", "[.a.]",    "[=a=]",        "[:a\\]:]",
  };
  Tally tally;
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    // The subject only matters for a pattern that PCRE2 compiles.
    compare(u32(pattern), {u32("a")}, false, tally);
  }
  tally.print("refusals");
  EXPECT_EQ(tally.disagreed, 0);
}

// A small fixed generator, so that every run sees the same cases.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed) {}
  // Advances a linear congruential state modulo 2^32 by unsigned wraparound and reduces bits 8 to
  // 31 into [0, bound), so bound must not be zero. The low bits of such a generator repeat with
  // short periods, which is why they are shifted away.
  std::uint32_t below(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }
  // below(100) lies in 0..99, so chance(20) holds for about one call in five and chance(0) never
  // holds.
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  std::uint32_t state_;
};

// Fourteen characters: case pairs, a Greek sigma pair, a Han character, both line-break
// characters, a digit, underscore, hyphen and k.
const char32_t kAlphabet[] = {U'a', U'b',  U'A',  U'B', U'中', U'σ', U'Σ',
                              U' ', U'\r', U'\n', U'1', U'_',  U'-', U'k'};

std::u32string randomSubject(Numbers& numbers) {
  std::u32string subject;
  // Lengths run from 0 to 11, so empty subjects come up too.
  const std::uint32_t length = numbers.below(12);
  for (std::uint32_t i = 0; i < length; ++i) {
    subject += kAlphabet[numbers.below(sizeof kAlphabet / sizeof kAlphabet[0])];
  }
  return subject;
}

// Patterns from the syntax our engine supports, small enough never to run into a budget.
class PatternMaker {
 public:
  // The maker keeps a reference, so the Numbers passed in must outlive it, and its draws
  // interleave with the caller's.
  explicit PatternMaker(Numbers& numbers) : numbers_(numbers) {}

  std::u32string make() {
    // groups_ is reset for each pattern, so back references only count groups opened earlier in
    // the same pattern.
    groups_ = 0;
    return alternation(0);
  }

 private:
  std::u32string alternation(int depth) {
    std::u32string out = sequence(depth);
    while (numbers_.chance(20)) out += U"|" + sequence(depth);
    return out;
  }
  std::u32string sequence(int depth) {
    std::u32string out;
    // Zero to three pieces, so a zero gives an empty alternative or an empty group body such as
    // "()".
    const std::uint32_t length = numbers_.below(4);
    for (std::uint32_t i = 0; i < length; ++i) out += piece(depth);
    return out;
  }
  std::u32string piece(int depth) {
    bool repeatable = true;
    std::u32string atom = this->atom(depth, repeatable);
    // Quantifiers go only on atoms left repeatable: anchors and lookarounds clear the flag, and a
    // quantified anchor such as "^*" is among the patterns PCRE2 refuses.
    if (repeatable && numbers_.chance(35)) {
      static const char32_t* const kQuantifiers[] = {U"*",     U"+",    U"?",     U"{2}",
                                                     U"{0,2}", U"{1,}", U"{2,3}", U"{0}"};
      atom += kQuantifiers[numbers_.below(8)];
      // 30% of quantified atoms get a trailing ?, giving lazy forms such as "{2,3}?".
      if (numbers_.chance(30)) atom += U"?";
    }
    return atom;
  }
  std::u32string atom(int depth, bool& repeatable) {
    // At depth 3 and deeper only kinds 0 to 7 are drawn, none of which nests, so recursion stops
    // there; above it 13 kinds are drawn, three of them a single literal.
    const std::uint32_t kind = numbers_.below(depth >= 3 ? 8 : 13);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        return std::u32string(1, kAlphabet[numbers_.below(sizeof kAlphabet / sizeof kAlphabet[0])]);
      case 3:
        return U".";
      case 4: {
        static const char32_t* const kClasses[] = {U"[ab]",    U"[^a]",    U"[a-z]",    U"[^\\w]",
                                                   U"[\\d_-]", U"[A-Z中]", U"[\\s\\S]", U"[^\\n]"};
        return kClasses[numbers_.below(8)];
      }
      case 5: {
        static const char32_t* const kEscapes[] = {U"\\d", U"\\w", U"\\s", U"\\D",
                                                   U"\\W", U"\\S", U"\\r", U"\\n"};
        return kEscapes[numbers_.below(8)];
      }
      case 6: {
        repeatable = false;
        static const char32_t* const kAnchors[] = {U"^", U"$", U"\\b", U"\\B"};
        return kAnchors[numbers_.below(4)];
      }
      case 7:
        // With no group opened yet there is nothing to refer to, and returning early also keeps
        // below(groups_) from getting a zero bound.
        if (groups_ == 0) return U"a";
        // In a group of its own, so that a digit after it cannot extend the number.
        return U"(?:\\" + std::u32string(1, static_cast<char32_t>(U'1' + numbers_.below(groups_))) +
               U")";
      case 8:
      case 9:
        // The count goes up before the body is built, so a back reference inside the body may name
        // the group that contains it, like "(a\1?)+" in the table.
        ++groups_;
        return U"(" + alternation(depth + 1) + U")";
      case 10:
        return U"(?:" + alternation(depth + 1) + U")";
      case 11:
        repeatable = false;
        // Lookaheads take a generated body and are never quantified.
        return (numbers_.chance(50) ? U"(?=" : U"(?!") + alternation(depth + 1) + U")";
      default: {
        repeatable = false;
        // Lookbehinds are picked whole from this list; the group inside "(?<=(a))" is not counted
        // in groups_.
        static const char32_t* const kBehind[] = {U"(?<=a)",   U"(?<!b)",   U"(?<=ab|\\d)",
                                                  U"(?<!\\w)", U"(?<=(a))", U"(?<=^|\\s)"};
        return kBehind[numbers_.below(6)];
      }
    }
  }

  Numbers& numbers_;
  std::uint32_t groups_ = 0;
};

TEST(RegexEngineOracle, GeneratedPatternsAgree) {
  // A fixed seed gives the same 4000 patterns and subjects on every run.
  Numbers numbers(20261212u);
  PatternMaker maker(numbers);
  Tally tally;
  for (int i = 0; i < 4000; ++i) {
    const std::u32string pattern = maker.make();
    std::vector<std::u32string> subjects;
    // Pattern and subject draws share one generator, so changing either kind of draw changes every
    // later case.
    for (int k = 0; k < 6; ++k) subjects.push_back(randomSubject(numbers));
    // Each pattern yields up to 24 comparisons, 4 option sets × 6 subjects, so at most 96,000 in
    // all; a refusal by both counts once per option set, not once per subject.
    compare(pattern, subjects, true, tally);
    if (tally.disagreed > 20) break;  // Enough to go on.
  }
  tally.print("generated");
  EXPECT_EQ(tally.disagreed, 0);
  // Requires over 50,000 comparisons in which both engines matched the same way, so a generator
  // that mostly produced refused or runaway patterns would fail here.
  EXPECT_GT(tally.agreed, 50'000);
}

TEST(RegexEngineOracle, RandomSyntaxIsRefusedOrAgrees) {
  // Strings of syntax characters: most do not compile, and where PCRE2 refuses one ours must too.
  const std::u32string pieces = U"()[]{}|*+?^$.\\-,0123abAB:=!<";
  Numbers numbers(7u);
  Tally tally;
  for (int i = 0; i < 20000; ++i) {
    std::u32string pattern;
    const std::uint32_t length = 1 + numbers.below(10);
    // Lengths run from 1 to 10 characters, each drawn from the pieces string.
    for (std::uint32_t k = 0; k < length; ++k) pattern += pieces[numbers.below(pieces.size())];
    // A braced list is evaluated left to right, so the two subjects are drawn in a fixed order;
    // with mustCompile false, refusals by ours alone are only counted.
    compare(pattern, {randomSubject(numbers), randomSubject(numbers)}, false, tally);
    if (tally.disagreed > 20) break;
  }
  tally.print("random syntax");
  EXPECT_EQ(tally.disagreed, 0);
}

TEST(RegexEngineOracle, CaseFoldingOfEveryGbkLetterAgrees) {
  // Every character that GBK holds outside the CJK blocks, each as a pattern of its own over all
  // of them, ignoring case.
  std::u32string repertoire;
  // Starts with printable ASCII, 0x20 to 0x7E.
  for (char32_t c = 0x20; c < 0x7F; ++c) repertoire += c;
  // Walks every lead byte from 0x81 to 0xFE with every trail byte from 0x40 to 0xFE except 0x7F,
  // decoding each pair on its own.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string one = platform::decodeGbk(std::string_view(bytes, 2));
      // A pair is kept only when it decodes to one code unit other than U+FFFD that lies below
      // 0x3000 or at 0xFF00 and above; duplicates are not removed.
      if (one.size() == 1 && one[0] != 0xFFFD && (one[0] < 0x3000 || one[0] >= 0xFF00)) {
        repertoire += one[0];
      }
    }
  }
  // Guards against a decoder that drops almost everything, which would leave the loop below with
  // little to check.
  ASSERT_GT(repertoire.size(), 500u);
  Tally tally;
  for (char32_t c : repertoire) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
    const std::u32string pattern = u32(escaped);
    const Pcre2Oracle oracle(pattern, CaseRule::kIgnoreCase, LineRule::kMultiline);
    const auto ours = CompiledRegex::create(pattern, CaseRule::kIgnoreCase, LineRule::kMultiline);
    // Every escape must compile in ours; only spans are compared, with the whole repertoire as one
    // subject, ignoring case with multiline lines.
    ASSERT_TRUE(ours);
    const RegexMatches expected = oracle.findAll(repertoire, MatchScope::kAllMatches).matches;
    const RegexMatches found = ours->findAll(repertoire, MatchScope::kAllMatches);
    if (expected.spans == found.spans) {
      ++tally.agreed;
    } else {
      ++tally.disagreed;
      ADD_FAILURE() << describe(pattern) << "\n  PCRE2:" << describe(expected)
                    << "\n  ours: " << describe(found);
    }
  }
  tally.print("case folding");
  EXPECT_EQ(tally.disagreed, 0);
}

}  // namespace
}  // namespace quelvo
