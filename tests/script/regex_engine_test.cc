/*
 * Runs CompiledRegex directly on UTF-32 text. It covers matching across subjects longer than a
 * megabyte, giving up when a backtracking budget runs out while keeping the matches found before
 * that, and compile-time limits on nesting, pattern length and repeat counts. It also checks which
 * iteration a repeated group keeps and case folding beyond ASCII. Every regex comes from the
 * compile helper, which always uses multiline lines and ignores case unless told otherwise, and
 * results are read only through findAll, count, span and gaveUp.
 */
#include "script/regex_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvo {
namespace {

// Widens each char to one char32_t, so it is meant for ASCII text only.
std::u32string ascii(const std::string& text) { return std::u32string(text.begin(), text.end()); }

std::shared_ptr<const CompiledRegex> compile(const std::u32string& pattern,
                                             CaseRule caseRule = CaseRule::kIgnoreCase) {
  // A null result means the pattern was refused.
  return CompiledRegex::create(pattern, caseRule, LineRule::kMultiline);
}

constexpr std::size_t kMegabyte = 1 << 20;

TEST(RegexEngine, MatchesAcrossAOneMegabyteSubject) {
  struct Case {
    const char* name;
    std::u32string pattern;
    std::size_t count;
  };
  // The subject holds 1,048,576 Han characters, then " 6912345678901234567 ", then "word " 1000
  // times, so the id begins one space after the megabyte.
  std::u32string subject(kMegabyte, U'中');
  subject += ascii(" 6912345678901234567 ");
  for (int i = 0; i < 1000; ++i) subject += ascii("word ");
  const Case cases[] = {
      {"the id after a megabyte", U"6[0-9]{18}", 1},
      {"a lazy run to the end", U"中+? 6", 1},
      {"words", U"[a-z]+", 1000},
      {"a greedy run that gives back", U"中*\\s\\d+", 1},
      {"a lookbehind at every character", U"(?<=\\d)\\s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto regex = compile(c.pattern);
    ASSERT_TRUE(regex);
    const RegexMatches matches = regex->findAll(subject, MatchScope::kAllMatches);
    EXPECT_FALSE(matches.gaveUp);
    EXPECT_EQ(matches.count(), c.count);
  }
  const RegexMatches id = compile(ascii("6[0-9]{18}"))->findAll(subject, MatchScope::kFirstMatch);
  ASSERT_EQ(id.count(), 1u);
  // Spans count characters: the id starts at kMegabyte + 1, after the space, and its 19 digits end
  // it at kMegabyte + 20, exclusive.
  EXPECT_EQ(id.span(0, 0), (RegexSpan{kMegabyte + 1, kMegabyte + 20}));
}

TEST(RegexEngine, RepeatedGroupsOverAMegabyteGiveUpInsteadOfCrashing) {
  // Every iteration of a group leaves a way back; past a fixed number the search gives up.
  std::u32string subject;
  // kMegabyte / 2 copies of "ab" make a subject of exactly kMegabyte characters with no 'c' and no
  // 'x', so none of these patterns has a match.
  for (std::size_t i = 0; i < kMegabyte / 2; ++i) subject += U"ab";
  const char* patterns[] = {"(a|b)*c", "(?:ab)+$x", "((a)|(b))*?c"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    const auto regex = compile(ascii(pattern));
    ASSERT_TRUE(regex);
    const RegexMatches matches = regex->findAll(subject, MatchScope::kAllMatches);
    EXPECT_TRUE(matches.gaveUp);
    // No match was found before the budget ran out, so giving up leaves none.
    EXPECT_EQ(matches.count(), 0u);
  }
  // A single item repeated over the whole subject needs no such ways back.
  const RegexMatches all = compile(ascii("[ab]*"))->findAll(subject, MatchScope::kFirstMatch);
  EXPECT_FALSE(all.gaveUp);
  ASSERT_EQ(all.count(), 1u);
  EXPECT_EQ(all.span(0, 0), (RegexSpan{0, kMegabyte}));
}

TEST(RegexEngine, RunawayBacktrackingGivesUpAndKeepsEarlierMatches) {
  // The subject is "x", forty 'a's and "!": the alternative x matches at 0, and from 1 the nested
  // quantifier over the a's cannot reach $ past the '!' and uses up the budget.
  const std::u32string subject = ascii("x" + std::string(40, 'a') + "!");
  const auto regex = compile(ascii("x|(a+)+$"));
  ASSERT_TRUE(regex);
  const RegexMatches matches = regex->findAll(subject, MatchScope::kAllMatches);
  EXPECT_TRUE(matches.gaveUp);
  ASSERT_EQ(matches.count(), 1u);
  // The match found before giving up is kept.
  EXPECT_EQ(matches.span(0, 0), (RegexSpan{0, 1}));

  // Nested lookaheads and back references run out of budget the same way.
  const auto nested = compile(ascii("(?=(a*)*\\1$)b|^(\\w+\\s?)+$"));
  ASSERT_TRUE(nested);
  EXPECT_TRUE(nested->findAll(ascii(std::string(40, 'a') + "!"), MatchScope::kAllMatches).gaveUp);
}

TEST(RegexEngine, NestingIsLimited) {
  struct Case {
    const char* name;
    std::string pattern;
    bool compiles;
  };
  // 250 nested groups compile and 251 do not, so the nesting limit lies between the two; 250
  // nested lookaheads also compile.
  const Case cases[] = {
      {"250 groups", std::string(250, '(') + "a" + std::string(250, ')'), true},
      {"251 groups", std::string(251, '(') + "a" + std::string(251, ')'), false},
      {"250 lookaheads",
       [] {
         std::string p;
         for (int i = 0; i < 250; ++i) p += "(?=";
         return p + "a" + std::string(250, ')');
       }(),
       true},
      {"100,000 groups", std::string(100000, '(') + "a" + std::string(100000, ')'), false},
      {"100,000 open groups", std::string(100000, '('), false},
      {"100,000 closing parentheses", std::string(100000, ')'), false},
      {"100,000 alternatives",
       [] {
         std::string p = "a";
         for (int i = 0; i < 100000; ++i) p += "|a";
         return p;
       }(),
       false},
      {"a pattern of 100,001 characters", std::string(100001, 'a'), false},
      {"a count of 65535", "a{65535}", true},
      {"a count past 65535", "a{65536}", false},
      {"a count of a count", "(a{65535}){65535}", false},
      {"a group copied past the compiled size", "(?:abcd){65535}", false},
      {"a group copied within it", "(?:ab){20000}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto regex = compile(ascii(c.pattern));
    // Each pattern that compiles must also run over 1000 'a's without giving up.
    EXPECT_EQ(regex != nullptr, c.compiles);
    if (regex) {
      const RegexMatches matches =
          regex->findAll(std::u32string(1000, U'a'), MatchScope::kAllMatches);
      EXPECT_FALSE(matches.gaveUp);
    }
  }
}

TEST(RegexEngine, GroupsKeepTheirLastIterationAndEmptyIterationsEndALoop) {
  struct Case {
    const char* pattern;
    const char* subject;
    std::vector<RegexSpan> groups;  // of the first match, the whole match first
  };
  // A default RegexSpan stands for a group that took no part.
  const RegexSpan unset;
  // Spans are of the first match. In "(a|b)*" over "ab", group 1 keeps the last iteration, [1,2).
  // In "(a|)+b" over "aab", the empty iteration at 2 ends the loop and group 1 is [2,2). A group
  // inside a failed negative lookahead stays unset.
  const Case cases[] = {
      {"(?:(a)|b)+", "ab", {{0, 2}, {0, 1}}},  {"(a|b)*", "ab", {{0, 2}, {1, 2}}},
      {"(a?)*", "b", {{0, 0}, {0, 0}}},        {"(a|)+b", "aab", {{0, 3}, {2, 2}}},
      {"(x)?y\\1", "yx", {{0, 1}, unset}},     {"(a\\1?)+", "aaa", {{0, 3}, {1, 3}}},
      {"(?=(\\w+))a", "ab", {{0, 1}, {0, 2}}}, {"(?!(a))b", "b", {{0, 1}, unset}},
      {"(?<=(a)b)c", "abc", {{2, 3}, {0, 1}}}, {"(a)|b", "b", {{0, 1}, unset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Case is matched, so these results do not depend on folding.
    const auto regex = compile(ascii(c.pattern), CaseRule::kMatchCase);
    ASSERT_TRUE(regex);
    const RegexMatches matches = regex->findAll(ascii(c.subject), MatchScope::kFirstMatch);
    ASSERT_EQ(matches.count(), 1u);
    // groupCount leaves out group 0, hence the + 1.
    ASSERT_EQ(matches.groupCount + 1, c.groups.size());
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      SCOPED_TRACE("group " + std::to_string(g));
      EXPECT_EQ(matches.span(0, g), c.groups[g]);
    }
  }
}

TEST(RegexEngine, IgnoringCaseFoldsLettersBeyondAscii) {
  struct Case {
    const char32_t* pattern;
    const char32_t* subject;
    std::size_t ignoringCase;
    std::size_t matchingCase;
  };
  // Each case gives the count when ignoring case, then when matching it. Folding, σ finds Σ, σ and
  // ς but not S. \w stays ASCII, so "Ａ中" gives none either way. "[^a]" over "Aa中" finds only 中
  // when folding, and A and 中 otherwise.
  const Case cases[] = {
      {U"σ", U"ΣσςS", 3, 1},    {U"[а-я]+", U"ПРИВЕТ", 1, 0}, {U"ａ", U"ＡａA", 2, 1},
      {U"ⅱ", U"Ⅱⅱ", 2, 1},      {U"k", U"Kk\u212A", 3, 1},    {U"\\w", U"Ａ中", 0, 0},
      {U"[^a]", U"Aa中", 1, 2}, {U"(é)\\1", U"éÉ", 1, 0},     {U"[\\W]", U"kK\u212A", 1, 1},
  };
  for (const Case& c : cases) {
    // The trace shows the first code point, since these patterns are not plain ASCII.
    SCOPED_TRACE(static_cast<unsigned>(c.pattern[0]));
    const auto ignoring = compile(c.pattern);
    const auto matching = compile(c.pattern, CaseRule::kMatchCase);
    ASSERT_TRUE(ignoring && matching);
    EXPECT_EQ(ignoring->findAll(c.subject, MatchScope::kAllMatches).count(), c.ignoringCase);
    EXPECT_EQ(matching->findAll(c.subject, MatchScope::kAllMatches).count(), c.matchingCase);
  }
}

}  // namespace
}  // namespace quelvo
