/*
 * Tests replaceText and replacePairs on GBK Text. Matches are searched from a 1-based start, only
 * where a character begins and without overlaps. Replacement text is never searched again. A count
 * of 0 replaces nothing, and a negative count replaces every occurrence. replacePairs applies each
 * pair in turn to the result of the pairs before it, ignoring case unless kMatchCase is given.
 */
#include "text/replace.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"

namespace quelvo {
namespace {

TEST(ReplaceText, CountsStartsAndCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string find;
    std::string replacement;
    Position start;
    std::int64_t count;
    bool caseSensitive;
    std::string expected;
  };
  // "aaa" with "aa" gives "ba": after the match at 1, the search resumes at 3, where one "a" is
  // too short. Start 5 leaves the first four bytes alone, and a start below 1 counts as 1. For
  // "\x81\x5C\\", only the backslash that begins a character is removed.
  const Case cases[] = {
      {"every occurrence", "playwm/playwm", "playwm", "play", 1, kAllOccurrences, true,
       "play/play"},
      {"no occurrence", "play", "playwm", "play", 1, kAllOccurrences, true, "play"},
      {"case-sensitive leaves capitals", "PLAYWM", "playwm", "play", 1, kAllOccurrences, true,
       "PLAYWM"},
      {"case ignored", "PLAYWM", "playwm", "play", 1, kAllOccurrences, false, "play"},
      {"count 2", "aaaa", "a", "b", 1, 2, true, "bbaa"},
      {"count 0 changes nothing", "aaaa", "a", "b", 1, 0, true, "aaaa"},
      {"huge count", "aaaa", "a", "b", 1, INT64_MAX, true, "bbbb"},
      {"negative count means every occurrence", "aaaa", "a", "b", 1, -7, true, "bbbb"},
      {"start 5 keeps the first four bytes", "aaaaaaaa", "a", "b", 5, kAllOccurrences, true,
       "aaaabbbb"},
      {"start below 1", "aa", "a", "b", -3, kAllOccurrences, true, "bb"},
      {"start beyond the text", "aa", "a", "b", 3, kAllOccurrences, true, "aa"},
      {"no overlaps", "aaa", "aa", "b", 1, kAllOccurrences, true, "ba"},
      {"replacement not searched again", "a", "a", "aa", 1, kAllOccurrences, true, "aa"},
      {"empty find", "abc", "", "x", 1, kAllOccurrences, true, "abc"},
      {"empty text", "", "a", "x", 1, kAllOccurrences, true, ""},
      {"removal", "a/b:c", "/", "", 1, kAllOccurrences, true, "ab:c"},
      {"second byte equal to the find text", "\x81\x5C\\", "\\", "", 1, kAllOccurrences, true,
       "\x81\x5C"},
      {"second byte equal to a bar", "\x81\x7C|x", "|", "", 1, kAllOccurrences, true, "\x81\x7Cx"},
      {"lead byte at the end", "ab\xB1", "b", "c", 1, kAllOccurrences, true, "ac\xB1"},
      {"tail shorter than the find text", "abcab", "abc", "x", 1, kAllOccurrences, true, "xab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Case field's bool is turned into the CaseRule argument: true selects kMatchCase.
    EXPECT_EQ(replaceText(Text(c.text), Text(c.find), Text(c.replacement), c.start, c.count,
                          c.caseSensitive ? CaseRule::kMatchCase : CaseRule::kIgnoreCase),
              Text(c.expected));
  }
}

TEST(ReplaceText, LeavesItsArgumentsAlone) {
  const Text text("abc");
  // The text is passed as a const Text, and the check below shows it comes back unchanged while
  // the result is a new Text.
  const Text result = replaceText(text, Text("b"), Text("x"));
  EXPECT_EQ(text, Text("abc"));
  EXPECT_EQ(result, Text("axc"));
}

TEST(ReplacePairs, AppliesEachPairInTurnIgnoringCaseByDefault) {
  // The first candidate position (aA) does not match "ab", the second (Ab) does.
  EXPECT_EQ(replacePairs(Text("aAbB"), {{Text("ab"), Text()}}), Text("aB"));
  EXPECT_EQ(
      replacePairs(Text("aAbB"), {{Text("ab"), Text()}}, kAllOccurrences, 1, CaseRule::kMatchCase),
      Text("aAbB"));
  // Each pair applies to the whole text in turn: ":" goes first, then "/".
  EXPECT_EQ(replacePairs(Text("a:b/c"), {{Text(":"), Text()}, {Text("/"), Text()}}), Text("abc"));
  // Later pairs see the result of earlier ones.
  EXPECT_EQ(replacePairs(Text("ab"), {{Text("a"), Text("b")}, {Text("bb"), Text("c")}}), Text("c"));
  // Count 1 from start 3 replaces only the "x" at position 3.
  EXPECT_EQ(replacePairs(Text("xxxx"), {{Text("x"), Text("y")}}, 1, 3), Text("xxyx"));
  // Start 0 counts as 1, so both occurrences are replaced.
  EXPECT_EQ(replacePairs(Text("xx"), {{Text("x"), Text("y")}}, kAllOccurrences, 0), Text("yy"));
  EXPECT_EQ(replacePairs(Text("xx"), {}), Text("xx"));
}

}  // namespace
}  // namespace quelvo
