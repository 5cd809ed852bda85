/*
 * Drives RegexObject through execute, which compiles a pattern with options, runs it over a
 * GBK-encoded subject and keeps the results. The reads that follow are matchCount, matchText and
 * subMatchText with one-based indices and optional byte positions, plus getPattern and replace.
 * Results stay in the object until the next execute replaces them, whether that execute succeeds
 * or fails. A failed compile, an out-of-range index or an object never executed gives empty text
 * and ByteOffset::kNone. Positions are byte offsets while matching steps over whole one- or
 * two-byte characters, so the gbk subjects check that the two stay in step.
 */
#include "script/regex_object.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "support/gbk.h"
#include "support/printers.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::hexOf;

// One match as the reads report it: its text and the byte position matchText gave for it.
struct Found {
  Text text;
  Position position;
};

// Every match of the last execute, with its position.
std::vector<Found> allMatches(const RegexObject& regex) {
  std::vector<Found> found;
  for (int i = 1; i <= regex.matchCount(); ++i) {
    // The position starts at -2, which no offset in these subjects equals, so a call that leaves
    // it unwritten shows up as a wrong position.
    ByteOffset position{-2};
    Text text = regex.matchText(i, &position);
    found.push_back({text, static_cast<Position>(position)});
  }
  return found;
}

// Checks the count first and stops if it differs, then checks the text and position of each match;
// a text mismatch also prints both in hex, since GBK bytes do not print readably.
void expectMatches(const RegexObject& regex, const std::vector<Found>& expected) {
  const std::vector<Found> found = allMatches(regex);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE("match " + std::to_string(i + 1));
    EXPECT_EQ(found[i].text, expected[i].text)
        << hexOf(found[i].text.view()) << " vs " << hexOf(expected[i].text.view());
    EXPECT_EQ(found[i].position, expected[i].position);
  }
}

// A 6 followed by exactly eighteen digits with no boundary around them, so a longer run still
// gives its first nineteen characters.
const Text kIdPattern("6[0-9]{18}");
// Group 1 is the charset name; the lazy .+? takes the first charset= after <meta on the same line.
const Text kCharsetPattern("<meta.+?charset=[^\\w]?([-\\w]+)");

TEST(RegexObject, FindsTheItemIdInLinks) {
  struct Case {
    const char* name;
    Text subject;
    Text expected;
    Position position;
  };
  const Case cases[] = {
      {"id in a link", Text("https://www.ixigua.com/6912345678901234567/?app=video_article"),
       Text("6912345678901234567"), 23},
      {"two candidate ids give the first",
       Text("https://m.ixigua.com/video/6812345678901234567?id=6999999999999999999"),
       Text("6812345678901234567"), 27},
      {"twenty digits beginning with 6 give the first nineteen", Text("x61234567890123456789"),
       Text("6123456789012345678"), 1},
      {"run not beginning with 6 starts at its first 6", Text("12360000000000000000000099"),
       Text("6000000000000000000"), 3},
      {"a 6 too close to the end of its run is passed over", Text("a/1236/77760000000000000000001"),
       Text("6000000000000000000"), 10},
      {"after Chinese text", gbk("西瓜视频 6912345678901234567 分享"), Text("6912345678901234567"),
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.execute(kIdPattern, c.subject));
    ByteOffset position{-2};
    EXPECT_EQ(regex.matchText(1, &position), c.expected);
    EXPECT_EQ(static_cast<Position>(position), c.position);
    // getPattern returns the pattern given to the last execute.
    EXPECT_EQ(regex.getPattern(), kIdPattern);
  }
}

TEST(RegexObject, NoIdIsAnEmptyCollectionNotAFailure) {
  // The subjects are an unrelated link, eighteen characters starting with 6, two runs of ten split
  // by a space, and the empty subject.
  const Text subjects[] = {Text("https://www.ixigua.com/i12345/"), Text("612345678901234567"),
                           Text("6123456789 0123456789"), Text()};
  for (const Text& subject : subjects) {
    SCOPED_TRACE(subject.str());
    RegexObject regex;
    EXPECT_TRUE(regex.execute(kIdPattern, subject));
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_EQ(regex.subMatchCount(), 0);
    // Starts at 0, so the check below shows the call wrote kNone into it.
    ByteOffset position{0};
    EXPECT_EQ(regex.matchText(1, &position), Text());
    EXPECT_EQ(position, ByteOffset::kNone);
    // With no match, replace returns the subject unchanged.
    EXPECT_EQ(regex.replace(Text("x")), subject);
  }
}

TEST(RegexObject, ReadsTheDeclaredCharset) {
  struct Case {
    const char* name;
    Text page;
    Text expected;
  };
  // Upper-case tags and attributes match because case is ignored by default, and the captured name
  // keeps the case written in the page.
  const Case cases[] = {
      {"quoted, lower case", Text("<html><head><meta charset=\"utf-8\"><title>x</title>"),
       Text("utf-8")},
      {"upper-case tag and attribute",
       Text("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GBK\">"),
       Text("GBK")},
      {"unquoted", Text("<meta http-equiv=Content-Type content=text/html;charset=gb2312>"),
       Text("gb2312")},
      {"single quotes", Text("<meta charset='ISO-8859-1' />"), Text("ISO-8859-1")},
      {"mixed case, letters kept", Text("<Meta Charset=\"Big5-HKSCS\">"), Text("Big5-HKSCS")},
      {"after a Chinese title",
       gbk("<head><title>标题</title>\r\n<meta name=\"a\" content=\"中文\" charset=\"GB18030\">"),
       Text("GB18030")},
      {"first of two declarations",
       Text("<meta charset=\"windows-1252\">\n<meta charset=\"utf-8\">"), Text("windows-1252")},
      {"no declaration", Text("<head><meta name=\"viewport\" content=\"width=device-width\">"),
       Text()},
      // "." stops at a line break, so a declaration cannot be put together from two lines.
      {"not across a line break", Text("<meta name=\"a\">\r\n<p>charset=big5</p>"), Text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.execute(kCharsetPattern, c.page));
    // subMatchText(1, 1) reads group 1 of the first match and is empty when there is no match.
    EXPECT_EQ(regex.subMatchText(1, 1), c.expected);
    EXPECT_EQ(regex.matchCount() > 0, !c.expected.empty());
    // subMatchCount is 1 for this pattern when it matched and 0 when nothing did.
    EXPECT_EQ(regex.subMatchCount(), c.expected.empty() ? 0 : 1);
  }
}

TEST(RegexObject, PatternThatDoesNotCompileLeavesEveryReadEmpty) {
  // Each of these is refused: unbalanced groups, reversed ranges and counts, misplaced
  // quantifiers, unknown escapes, a reference to a later group, and a repeated group name.
  const char* patterns[] = {"(",   "[a-",   "a{2,1}",           "*a",     "(?<x",
                            "a)",  "\\",    "(?P<n>a)(?P<n>b)", "a**",    "a{2}{3}",
                            "^*",  "[z-a]", "[\\d-z]",          "\\2(a)", "a{65536}",
                            "\\y", "[]"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    RegexObject regex;
    // A successful execute comes first, so the checks below show that the failure clears earlier
    // results and not merely that it found none.
    ASSERT_TRUE(regex.execute(Text("(a)"), Text("aaa")));
    ASSERT_EQ(regex.matchCount(), 3);
    // A failing execute also drops what the earlier one found.
    EXPECT_FALSE(regex.execute(Text(pattern), Text("a(a)a*")));
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_EQ(regex.subMatchCount(), 0);
    ByteOffset position{0};
    EXPECT_EQ(regex.matchText(1, &position), Text());
    EXPECT_EQ(position, ByteOffset::kNone);
    EXPECT_EQ(regex.subMatchText(1, 1), Text());
    // The pattern that was written is still there to be read back.
    EXPECT_EQ(regex.getPattern(), Text(pattern));
    // After a failed execute, replace gives empty text, not the subject as it does after a run
    // with no match.
    EXPECT_EQ(regex.replace(Text("x")), Text());
  }
}

// A fresh object reads as empty, getPattern included, and replace gives empty text.
TEST(RegexObject, BeforeExecuteEveryReadIsEmpty) {
  RegexObject regex;
  ByteOffset position{0};
  EXPECT_EQ(regex.matchText(1, &position), Text());
  EXPECT_EQ(position, ByteOffset::kNone);
  EXPECT_EQ(regex.subMatchText(1, 1), Text());
  EXPECT_EQ(regex.matchCount(), 0);
  EXPECT_EQ(regex.subMatchCount(), 0);
  EXPECT_EQ(regex.getPattern(), Text());
  EXPECT_EQ(regex.replace(Text("x")), Text());
}

TEST(RegexObject, QuoteMarkerStandsForADoubleQuote) {
  // The pattern value="([^"]+)" written with kQuoteMarker in place of each double quote.
  const Text pattern = Text("value=") + kQuoteMarker + "([^" + kQuoteMarker + "]+)" + kQuoteMarker;
  const Text subject("<input name=\"id\" value=\"a b\">");

  RegexObject regex;
  // With the option, every marker becomes a double quote before compiling, and getPattern returns
  // the rewritten pattern.
  ASSERT_TRUE(regex.execute(pattern, subject, {.quoteMarker = QuoteMarkerRule::kStandsForQuote}));
  EXPECT_EQ(regex.getPattern(), Text("value=\"([^\"]+)\""));
  // A pattern that does not compile is also read back with its markers replaced.
  EXPECT_FALSE(
      regex.execute(pattern + "(", subject, {.quoteMarker = QuoteMarkerRule::kStandsForQuote}));
  EXPECT_EQ(regex.getPattern(), Text("value=\"([^\"]+)\"("));
  ASSERT_TRUE(regex.execute(pattern, subject, {.quoteMarker = QuoteMarkerRule::kStandsForQuote}));
  EXPECT_EQ(regex.getPattern(), Text("value=\"([^\"]+)\""));
  EXPECT_EQ(regex.matchText(1), Text("value=\"a b\""));
  EXPECT_EQ(regex.subMatchText(1, 1), Text("a b"));

  // Without the switch the marker is matched as it is written.
  ASSERT_TRUE(regex.execute(pattern, subject));
  EXPECT_EQ(regex.getPattern(), pattern);
  // The subject has real quotes while the pattern keeps its markers, so nothing matches.
  EXPECT_EQ(regex.matchCount(), 0);
  const Text marked = Text("value=") + kQuoteMarker + "x" + kQuoteMarker;
  ASSERT_TRUE(regex.execute(pattern, marked));
  EXPECT_EQ(regex.subMatchText(1, 1), Text("x"));
}

TEST(RegexObject, IndicesOutsideTheMatchesGiveEmptyTextAndNoPosition) {
  RegexObject regex;
  // b(c) over "abcd" gives one match with one group, so every other index below is out of range.
  ASSERT_TRUE(regex.execute(Text("b(c)"), Text("abcd")));
  ASSERT_EQ(regex.matchCount(), 1);
  ASSERT_EQ(regex.subMatchCount(), 1);
  struct Case {
    const char* name;
    bool group;  // subMatchText rather than matchText.
    int match;
    int groupIndex;
  };
  // Match and group indices are both one-based, so 0 is out of range, and group 0 of subMatchText
  // is not the whole match.
  const Case cases[] = {
      {"second match of one", false, 2, 0},
      {"match 0", false, 0, 0},
      {"negative match", false, -1, 0},
      {"largest index", false, INT_MAX, 0},
      {"smallest index", false, INT_MIN, 0},
      {"second group of one", true, 1, 2},
      {"group 0", true, 1, 0},
      {"negative group", true, 1, -1},
      {"group of match 0", true, 0, 1},
      {"group of match 2", true, 2, 1},
      {"largest group", true, 1, INT_MAX},
      {"both negative", true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteOffset position{0};
    const Text text = c.group ? regex.subMatchText(c.match, c.groupIndex, &position)
                              : regex.matchText(c.match, &position);
    EXPECT_EQ(text, Text());
    EXPECT_EQ(position, ByteOffset::kNone);
  }
  ByteOffset position{-2};
  // Group 1's "c" is at byte 2 of "abcd".
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("c"));
  EXPECT_EQ(position, ByteOffset{2});
}

TEST(RegexObject, MatchesAndPositionsCountWholeCharacters) {
  struct Case {
    const char* name;
    Text pattern;
    Text subject;
    std::vector<Found> expected;
  };
  // In the first case four two-byte characters, a space and "id=" put the first abc at byte 12. It
  // ends at 15, and then a space, two characters and another space put the second at 21.
  const Case cases[] = {
      {"Chinese text before the matches",
       Text("abc"),
       gbk("中文标题 id=abc 再见 abc"),
       {{Text("abc"), 12}, {Text("abc"), 21}}},
      // Searching for "ab" from the character index as a byte position would land inside the
      // first character and report the second match's place for the first.
      {"repeated text after two-byte characters",
       Text("ab"),
       gbk("中ab中ab"),
       {{Text("ab"), 2}, {Text("ab"), 6}}},
      {"dot takes a whole character", gbk("标.."), gbk("中文标题很长"), {{gbk("标题很"), 4}}},
      {"negated class takes a whole character", Text("[^a]"), gbk("a中"), {{gbk("中"), 1}}},
      {"case-insensitive after Chinese", Text("ABC"), gbk("中abc"), {{Text("abc"), 2}}},
      {"empty matches step one character on",
       Text("x*"),
       gbk("中a"),
       {{Text(), 0}, {Text(), 2}, {Text(), 3}}},
      {"empty match after a longer one",
       Text("a*"),
       Text("aab"),
       {{Text("aa"), 0}, {Text(), 2}, {Text(), 3}}},
      {"dot stops at line breaks",
       Text(".+"),
       Text("ab\r\ncd\ne"),
       {{Text("ab"), 0}, {Text("cd"), 4}, {Text("e"), 7}}},
      {"lines of every break kind",
       Text("^\\d+$"),
       Text("12\r\n34\n56\r78"),
       {{Text("12"), 0}, {Text("34"), 4}, {Text("56"), 7}, {Text("78"), 10}}},
      {"ASCII word class", Text("\\w+"), gbk("ab中cd"), {{Text("ab"), 0}, {Text("cd"), 4}}},
      {"lone lead byte at the end",
       Text("."),
       Text("ab\xD6"),
       {{Text("a"), 0}, {Text("b"), 1}, {Text("\xD6"), 2}}},
      {"lead byte before a byte that cannot follow it",
       Text("\\d+"),
       Text("\x81\x30\x31\x32\xFF\x33"),
       {{Text("012"), 1}, {Text("3"), 5}}},
      {"invalid bytes then Chinese",
       Text("[^x]"),
       Text("\xFF\x80\xD6\xD0"),
       {{Text("\xFF"), 0}, {Text("\x80"), 1}, {Text("\xD6\xD0"), 2}}},
      {"\\u escape", Text("\\u4E2D+"), gbk("a中中b"), {{gbk("中中"), 1}}},
  };
  // A lead byte at the end, or one before a byte that cannot follow it, is a one-byte character,
  // and so is a byte that cannot begin a pair; a valid pair stays whole. An empty match moves the
  // search on by a whole character, so x* over "中a" gives 0, 2 and 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.execute(c.pattern, c.subject));
    expectMatches(regex, c.expected);
  }
}

TEST(RegexObject, EveryByteSequenceIsSplitIntoWholeCharacters) {
  // All lead and trail byte combinations in one subject: matching any one character at a time
  // must cover the subject exactly, each match starting where the one before it ended.
  std::string bytes;
  // 128 lead bytes times 256 trail bytes, two bytes each, make 65,536 bytes; a trail of 0 is
  // written as 1, so the subject holds no NUL byte.
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      bytes += static_cast<char>(lead);
      bytes += static_cast<char>(trail == 0 ? 1 : trail);
    }
  }
  const Text subject(bytes);
  RegexObject regex;
  ASSERT_TRUE(regex.execute(Text("[\\s\\S]"), subject));
  std::string joined;
  for (int i = 1; i <= regex.matchCount(); ++i) {
    ByteOffset position{-2};
    const Text text = regex.matchText(i, &position);
    // Each match must start where the bytes joined so far end, so no byte is skipped or read
    // twice.
    ASSERT_EQ(position, static_cast<ByteOffset>(joined.size())) << "match " << i;
    ASSERT_FALSE(text.empty()) << "match " << i;
    ASSERT_LE(text.size(), 2u);
    joined += text.str();
  }
  EXPECT_EQ(joined, bytes);
  // If every pair stayed whole there would be exactly 32,768 matches, so more than that shows some
  // pairs were split into one-byte characters.
  EXPECT_GT(regex.matchCount(), static_cast<int>(bytes.size() / 2));
}

TEST(RegexObject, GroupsReportTheirOwnTextAndPlace) {
  RegexObject regex;
  // In (a)|(b) over "xb" the match takes the second alternative: group 1 is unset and has no
  // position, and group 2 is "b" at byte 1.
  ASSERT_TRUE(regex.execute(Text("(a)|(b)"), Text("xb")));
  ASSERT_EQ(regex.subMatchCount(), 2);
  ByteOffset position{0};
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text());
  EXPECT_EQ(position, ByteOffset::kNone);
  EXPECT_EQ(regex.subMatchText(1, 2, &position), Text("b"));
  EXPECT_EQ(position, ByteOffset{1});

  // An optional group that took no part reads as empty with no position.
  ASSERT_TRUE(regex.execute(Text("(x)?y"), Text("y")));
  EXPECT_EQ(regex.matchText(1), Text("y"));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text());
  EXPECT_EQ(position, ByteOffset::kNone);

  // A group's place is where its text first occurs from the beginning of the match, so equal
  // text earlier in the match is reported, but never text before the match.
  ASSERT_TRUE(regex.execute(Text("a(a)"), gbk("中aa")));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("a"));
  // The match starts at byte 2, after the two-byte 中. The first "a" from there is the one at 2,
  // not the group's own at 3.
  EXPECT_EQ(position, ByteOffset{2});
  ASSERT_TRUE(regex.execute(Text("b(a)"), Text("a ba")));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("a"));
  // The search starts at the match, byte 2, so the 'a' at 0 is passed over and the one at 3 is
  // found.
  EXPECT_EQ(position, ByteOffset{3});
  // The search takes the case rule of the execute.
  ASSERT_TRUE(regex.execute(Text("a(A)"), Text("aA")));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("A"));
  // Ignoring case, "A" is first found as the 'a' at 0.
  EXPECT_EQ(position, ByteOffset{0});
  ASSERT_TRUE(regex.execute(Text("a(A)"), Text("aA"), {.caseRule = CaseRule::kMatchCase}));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("A"));
  EXPECT_EQ(position, ByteOffset{1});
  // Characters are stepped over as the matching splits them: a lead byte before a byte that
  // cannot follow it is a character of its own.
  ASSERT_TRUE(regex.execute(Text("[^x](\\d)"), Text("\x81\x30")));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text("0"));
  // 0x81 stands alone before 0x30, so "0" is at byte 1.
  EXPECT_EQ(position, ByteOffset{1});

  // An empty group that took part has a place.
  ASSERT_TRUE(regex.execute(Text("(\\d*)b"), Text("ab")));
  EXPECT_EQ(regex.subMatchText(1, 1, &position), Text());
  // The empty group is placed where the match begins, at byte 1.
  EXPECT_EQ(position, ByteOffset{1});

  ASSERT_TRUE(regex.execute(Text("(\\w)(\\d)"), Text("a1 b2 c3")));
  ASSERT_EQ(regex.matchCount(), 3);
  // Matches start at bytes 0, 3 and 6: match 3's group 1 is "c" at 6, and match 2's group 2 is "2"
  // at 4.
  EXPECT_EQ(regex.subMatchText(3, 1, &position), Text("c"));
  EXPECT_EQ(position, ByteOffset{6});
  EXPECT_EQ(regex.subMatchText(2, 2, &position), Text("2"));
  EXPECT_EQ(position, ByteOffset{4});
}

TEST(RegexObject, ReplacesInTheScriptStyle) {
  struct Case {
    const char* name;
    const char* pattern;
    Text subject;
    Text replacement;
    MatchScope scope;
    Text expected;
  };
  // $` and $' give the text before and after the match, and $$ gives one dollar. With one group,
  // "$10" is $1 followed by "0", giving "ab0c". With ten groups, "$10" names group 10 and "$01"
  // names group 1, giving "ja".
  const Case cases[] = {
      {"groups", "(\\w+)@(\\w+)", Text("mail bob@host now"), Text("$2 at $1"),
       MatchScope::kAllMatches, Text("mail host at bob now")},
      {"whole match", "o", Text("foo boo"), Text("[$&]"), MatchScope::kAllMatches,
       Text("f[o][o] b[o][o]")},
      {"dollar", "o", Text("foo"), Text("$$"), MatchScope::kAllMatches, Text("f$$")},
      {"only the first without global", "o", Text("foo"), Text("0"), MatchScope::kFirstMatch,
       Text("f0o")},
      {"before and after", "b", Text("abc"), Text("[$`|$']"), MatchScope::kAllMatches,
       Text("a[a|c]c")},
      {"no such group stays as written", "(b)", Text("abc"), Text("$2$0$"), MatchScope::kAllMatches,
       Text("a$2$0$c")},
      {"one digit when two name no group", "(b)", Text("abc"), Text("$10"), MatchScope::kAllMatches,
       Text("ab0c")},
      {"two digits", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", Text("abcdefghij"), Text("$10$01"),
       MatchScope::kAllMatches, Text("ja")},
      {"group that took no part", "(x)?b", Text("abc"), Text("<$1>"), MatchScope::kAllMatches,
       Text("a<>c")},
      {"no match keeps the subject", "z", Text("abc"), Text("y"), MatchScope::kAllMatches,
       Text("abc")},
      {"empty matches", "x*", Text("ab"), Text("-"), MatchScope::kAllMatches, Text("-a-b-")},
      {"Chinese kept around the match", "\\d+", gbk("价格12元"), gbk("约$&"),
       MatchScope::kAllMatches, gbk("价格约12元")},
      {"invalid bytes kept", "b", Text("\xFF\x62\xD6"), Text("c"), MatchScope::kAllMatches,
       Text("\xFF\x63\xD6")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    // The scope is fixed at execute, and replace follows it.
    ASSERT_TRUE(regex.execute(Text(c.pattern), c.subject, {.scope = c.scope}));
    // Unmatched parts of the subject, bytes that form no valid character included, are copied
    // unchanged.
    const Text replaced = regex.replace(c.replacement);
    EXPECT_EQ(replaced, c.expected) << hexOf(replaced.view());
  }
}

TEST(RegexObject, OptionsChangeTheMatches) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* subject;
    RegexOptions options;
    int count;
  };
  // The defaults are ignoring case, all matches and multiline lines, and each case changes one of
  // them.
  const Case cases[] = {
      {"case-insensitive by default", "abc", "ABC abc", {}, 2},
      {"case-sensitive", "abc", "ABC abc", {.caseRule = CaseRule::kMatchCase}, 1},
      {"case-sensitive class", "[a-c]+", "ABC", {.caseRule = CaseRule::kMatchCase}, 0},
      {"global finds all", "\\d", "1 2 3", {}, 3},
      {"not global finds the first", "\\d", "1 2 3", {.scope = MatchScope::kFirstMatch}, 1},
      {"not global with no match", "\\d", "a", {.scope = MatchScope::kFirstMatch}, 0},
      {"multiline lines", "^\\w+$", "ab\ncd", {}, 2},
      {"without multiline, the whole subject",
       "^\\w+$",
       "ab\ncd",
       {.lineRule = LineRule::kWholeSubject},
       0},
      {"without multiline, $ is the very end",
       "b$",
       "ab\n",
       {.lineRule = LineRule::kWholeSubject},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    ASSERT_TRUE(regex.execute(Text(c.pattern), Text(c.subject), c.options));
    EXPECT_EQ(regex.matchCount(), c.count);
  }

  RegexObject regex;
  ASSERT_TRUE(regex.execute(Text("\\d"), Text("1 2 3"), {.scope = MatchScope::kFirstMatch}));
  ByteOffset position{0};
  EXPECT_EQ(regex.matchText(1, &position), Text("1"));
  EXPECT_EQ(position, ByteOffset{0});
  // With first-match scope, only the first digit is replaced.
  EXPECT_EQ(regex.replace(Text("x")), Text("x 2 3"));
}

TEST(RegexObject, RunawayBacktrackingGivesUp) {
  RegexObject regex;
  const Text subject(std::string(48, 'a') + "!");
  // Giving up is not a failure: execute returns true with no matches.
  EXPECT_TRUE(regex.execute(Text("(a+)+$"), subject));
  EXPECT_EQ(regex.matchCount(), 0);
  EXPECT_EQ(regex.matchText(1), Text());
  EXPECT_TRUE(regex.execute(Text("^(\\w+\\s?)+$"), Text("an id that is not quite right here!")));
  EXPECT_EQ(regex.matchCount(), 0);

  // The object stays usable.
  ASSERT_TRUE(regex.execute(Text("(a+)+!"), subject));
  // With '!' in the pattern, the greedy first attempt matches the whole subject, so nothing runs
  // away.
  EXPECT_EQ(regex.matchText(1), subject);
}

TEST(RegexObject, FindsTheIdAfterAMegabyteOfChineseText) {
  std::string page;
  const Text han = gbk("视频");
  while (page.size() < (1u << 20)) page += han.str();
  const std::size_t before = page.size();
  page += "\r\n6912345678901234567";
  RegexObject regex;
  ASSERT_TRUE(regex.execute(kIdPattern, Text(page)));
  ByteOffset position{-2};
  EXPECT_EQ(regex.matchText(1, &position), Text("6912345678901234567"));
  // The CR LF pair puts the id two bytes after the Chinese text.
  EXPECT_EQ(position, static_cast<ByteOffset>(before + 2));
  // A subject of that size with a pattern that runs away gives up and stays usable.
  EXPECT_TRUE(regex.execute(Text("(\\S|\\s)*x"), Text(page)));
  // The subject holds no x, so giving up leaves no match.
  EXPECT_EQ(regex.matchCount(), 0);
}

TEST(RegexObject, OversizedPatternsFailInsteadOfRunningAway) {
  // Patterns past what the engine accepts do not compile: execute is false and every read empty.
  struct Case {
    const char* what;
    std::string pattern;
  };
  // In each case execute fails and getPattern still returns the pattern as given; 4294967296 is
  // one past the largest 32-bit unsigned value.
  const Case cases[] = {
      {"100,000 open groups", std::string(100000, '(')},
      {"100,000 nested groups", std::string(100000, '(') + "a" + std::string(100000, ')')},
      {"a count beyond any limit", "a{4294967296}"},
      {"a count of a count", "(a{65535}){65535}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegexObject regex;
    EXPECT_FALSE(regex.execute(Text(c.pattern), Text(std::string(1000, 'a'))));
    EXPECT_EQ(regex.getPattern(), Text(c.pattern));
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_EQ(regex.matchText(1), Text());
  }
}

TEST(RegexObject, InvalidBytesInThePatternDoNotBreakIt) {
  RegexObject regex;
  // The lone lead byte stands before "!", so it is a character of its own, as in the pattern.
  EXPECT_TRUE(regex.execute(Text("a\xD6"), Text("a\xD6!a\xD6\xD0")));
  // The second "a\xD6" in the subject is followed by \xD0, and those two bytes form one character,
  // so only the first occurrence matches.
  EXPECT_EQ(regex.matchCount(), 1);
  ByteOffset position{-2};
  EXPECT_EQ(regex.matchText(1, &position), Text("a\xD6"));
  EXPECT_EQ(position, ByteOffset{0});
  // A class made of bytes that form no valid character still compiles.
  EXPECT_TRUE(regex.execute(Text("[\xFF\x80]x"), Text("abc")));
  EXPECT_EQ(regex.matchCount(), 0);
}

TEST(RegexObject, CopiesShareTheResultsOfTheirExecute) {
  RegexObject original;
  ASSERT_TRUE(original.execute(Text("(\\d)x"), Text("1x 2x")));
  // The copy is taken after the first execute, and the original's second execute does not reach
  // it.
  RegexObject copy(original);
  ASSERT_TRUE(original.execute(Text("z"), Text("zz")));

  EXPECT_EQ(copy.matchCount(), 2);
  EXPECT_EQ(copy.subMatchText(2, 1), Text("2"));
  EXPECT_EQ(copy.getPattern(), Text("(\\d)x"));
  // replace on the copy uses the copy's own subject and matches.
  EXPECT_EQ(copy.replace(Text("$1")), Text("1 2"));
  EXPECT_EQ(original.matchCount(), 2);
  // The original's matches are of "z" over "zz".
  EXPECT_EQ(original.replace(Text("y")), Text("yy"));

  // Assignment brings over the original's current results.
  copy = original;
  EXPECT_EQ(copy.getPattern(), Text("z"));
  EXPECT_EQ(copy.replace(Text("w")), Text("ww"));
}

TEST(RegexObject, ObjectsOnSeveralThreadsMatchIndependently) {
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        RegexObject regex;
        // Each thread and iteration makes a distinct 19-character id: "6" followed by 10^17 plus t
        // × 1000 + i, which stays eighteen digits.
        const std::string id = "6" + std::to_string(100000000000000000LL + t * 1000 + i);
        if (!regex.execute(kIdPattern, Text("https://www.ixigua.com/" + id + "/")) ||
            regex.matchText(1) != Text(id)) {
          // Each thread counts only into its own slot, and the counts are read only after every
          // thread is joined.
          ++failures[t];
        }
        // Every other iteration matches case, and the charset pattern matches this lower-case page
        // under either rule.
        const CaseRule caseRule = i % 2 == 0 ? CaseRule::kMatchCase : CaseRule::kIgnoreCase;
        if (!regex.execute(kCharsetPattern, Text("<meta charset=\"gbk\">"),
                           {.caseRule = caseRule}) ||
            regex.subMatchText(1, 1) != Text("gbk")) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace quelvo
