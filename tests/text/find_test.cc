/*
 * Tests for the search helpers over GBK Text. Positions are 1-based, and -1 means not found.
 * findText, textBetween and textAfterLast only match where a GBK character begins, so a second
 * byte that equals an ASCII letter, backslash or bar never matches. findNoCase compares bytes at
 * any offset. Starts below 1 count as 1, and starts past the end find nothing.
 */
#include "text/find.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/gbk.h"

namespace quelvo {
namespace {

using testing::gbk;

TEST(FindText, MatchesOnlyWhereACharacterBegins) {
  struct Case {
    const char* name;
    std::string text;
    std::string sought;
    Position start;
    bool ignoreCase;
    Position expected;
  };
  // In "\x81\x41A", the 0x41 at position 2 is the second byte of the character that begins at 1,
  // so "A" is found only at 3. With start 2, the scan begins at the second byte of "\xB1\xEA" and
  // reads it as a lead byte. That makes the "A" after it a second byte, so nothing is found.
  // Ignoring case changes only ASCII letters, so 0xB1 0xCA still differs from 0xB1 0xEA. An empty
  // sought text never matches.
  const Case cases[] = {
      {"plain", "abcabc", "c", 1, false, 3},
      {"from a later start", "abcabc", "c", 4, false, 6},
      {"start 0 counts as 1", "abc", "a", 0, false, 1},
      {"negative start counts as 1", "abc", "a", -50, false, 1},
      {"start beyond the end", "abc", "a", 4, false, -1},
      {"huge start", "abc", "a", INT64_MAX, false, -1},
      {"second byte equal to a letter",
       "\x81\x41"
       "A",
       "A", 1, false, 3},
      {"second byte equal to a backslash", "\x81\x5C\\", "\\", 1, false, 3},
      {"second byte equal to a bar", "\x81\x7C|", "|", 1, false, 3},
      {"only inside a character", "\x81\x41\x81\x41", "A", 1, false, -1},
      {"whole two-byte character", "a\xB1\xEA\xCC\xE2", "\xCC\xE2", 1, false, 4},
      {"scan counts characters from its own start",
       "\xB1\xEA"
       "A",
       "A", 2, false, -1},
      {"ignoring case", "xABC", "abc", 1, true, 2},
      {"case matters by default", "xABC", "abc", 1, false, -1},
      {"case rule leaves other bytes exact", "\xB1\xEA", "\xB1\xCA", 1, true, -1},
      {"lead byte at the very end", "ab\xB1", "c", 1, false, -1},
      {"lone lead byte at the end is still a character", "ab\xB1", "\xB1", 1, false, 3},
      {"sought longer than the text", "ab", "abc", 1, false, -1},
      {"empty sought text", "abc", "", 1, false, -1},
      {"empty text", "", "a", 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findText(Text(c.text), Text(c.sought), c.start, c.ignoreCase), c.expected);
  }
}

TEST(FindNoCase, ComparesBytesAnywhereWithoutCase) {
  struct Case {
    const char* name;
    std::string text;
    std::string sought;
    Position start;
    Position expected;
  };
  // With case ignored, "a" matches 0x41 at position 2, even though that byte is the second half of
  // a two-byte character.
  const Case cases[] = {
      {"host in capitals", "see HTTPS://V.DOUYIN.COM/x", "v.douyin.com", 1, 13},
      {"inside a two-byte character", "\x81\x41", "a", 1, 2},
      {"start 0 counts as 1", "abc", "A", 0, 1},
      {"negative start counts as 1", "abc", "A", -3, 1},
      {"start beyond the end", "abc", "a", 9, -1},
      {"empty text", "", "a", 1, -1},
      {"empty sought text", "abc", "", 1, -1},
      {"not there", "abc", "abd", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findNoCase(Text(c.text), Text(c.sought), c.start), c.expected);
  }
}

TEST(TextBetween, CutsBetweenTheFirstLeftAndTheNextRightMarker) {
  const Text quote = gbk("#引号");
  struct Case {
    const char* name;
    Text text;
    Text left;
    Text right;
    Text expected;
  };
  // A missing or empty marker on either side gives empty text. A left marker that appears only
  // inside a two-byte character is not found, so the result is empty as well.
  const Case cases[] = {
      {"share page id", Text("x/video/6712345/?a=1 video/9/?"), Text("video/"), Text("/?"),
       Text("6712345")},
      {"markers spelled with the quote stand-in", Text("<a href=\"https://m/v.mp4\">Found</a>"),
       Text("href=") + quote, quote + Text(">Found"), Text("https://m/v.mp4")},
      {"nothing between the markers", Text("[]"), Text("["), Text("]"), Text()},
      {"right marker missing", Text("video/123"), Text("video/"), Text("/?"), Text()},
      {"left marker missing", Text("123/?"), Text("video/"), Text("/?"), Text()},
      {"left marker only inside a two-byte character",
       Text("\x81"
            "ab=v;"),
       Text("ab"), Text(";"), Text()},
      {"empty left marker", Text("abc"), Text(), Text("c"), Text()},
      {"empty right marker", Text("abc"), Text("a"), Text(), Text()},
      {"chinese labels", gbk("◎标题：你好\r\n"), gbk("◎标题："), Text("\r\n"), gbk("你好")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected);
  }
}

TEST(TextBetween, StartAndCaseSwitch) {
  // Case matters by default, so "<A>" is skipped and the second pair gives "2". Start 2 passes the
  // "<a>" at 1, and a start of -7 counts as 1.
  EXPECT_EQ(textBetween(Text("<A>1</A><a>2</a>"), Text("<a>"), Text("</a>")), Text("2"));
  EXPECT_EQ(textBetween(Text("<A>1</A><a>2</a>"), Text("<a>"), Text("</a>"), 1, true), Text("1"));
  EXPECT_EQ(textBetween(Text("<a>1</a><a>2</a>"), Text("<a>"), Text("</a>"), 2), Text("2"));
  EXPECT_EQ(textBetween(Text("<a>1</a>"), Text("<a>"), Text("</a>"), -7), Text("1"));
}

TEST(TextAfterLast, LastOccurrenceAndTheOptionalStart) {
  const Text paragraphs("<p>one</p><p>two</p>");
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>")), Text("two</p>"));
  EXPECT_EQ(textAfterLast(paragraphs, Text("<br>")), Text());
  EXPECT_EQ(textAfterLast(paragraphs, Text()), Text());
  // In "aaab" the last "aa" begins at position 2, because occurrences may overlap, so only "b"
  // follows.
  EXPECT_EQ(textAfterLast(Text("aaab"), Text("aa")), Text("b"));
  // A negative start takes the first occurrence at or after that position.
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), -1), Text("one</p><p>two</p>"));
  // In the 20-byte text, the second "<p>" begins at 11. Start -2 therefore finds the first
  // occurrence at or after position 2, which is the one at 11.
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), -2), Text("two</p>"));
  // A positive start n takes the last occurrence beginning at or before size - n + 1.
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), 12), Text("one</p><p>two</p>"));
  EXPECT_EQ(textAfterLast(paragraphs, Text("<P>"), 1, true), Text("two</p>"));
  // Starts beyond either end find nothing.
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), std::numeric_limits<Position>::max()), Text());
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), std::numeric_limits<Position>::min()), Text());
  // Start -100 asks for an occurrence at or after position 100, which lies past the end.
  EXPECT_EQ(textAfterLast(paragraphs, Text("<p>"), -100), Text());
  // Only character starts count.
  EXPECT_EQ(textAfterLast(Text("\x81"
                               "AxA"),
                          Text("A")),
            Text());
  EXPECT_EQ(textAfterLast(Text("\x81"
                               "AAxy"),
                          Text("A")),
            Text("xy"));
}

// The value is the text after ": " on the first line that begins with the name; the later
// "Connection: close" is ignored.
TEST(FindHeaderValue, FirstLineThatBeginsWithTheName) {
  const Text headers("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nX: 1\r\nConnection: close");
  EXPECT_EQ(findHeaderValue(headers, Text("Connection")), Text("keep-alive"));
  EXPECT_EQ(findHeaderValue(headers, Text("Missing")), Text());
  EXPECT_EQ(findHeaderValue(Text(), Text("X")), Text());
  // Every line begins with the empty name: the first line's text after its last ": ".
  EXPECT_EQ(findHeaderValue(headers, Text()), Text());
  // The status line has no ": ", so the empty name gives empty text there. "A: b: c" shows that
  // the text after the last ": " is the value.
  EXPECT_EQ(findHeaderValue(Text("A: b: c\r\nD: e"), Text()), Text("c"));
}

}  // namespace
}  // namespace quelvo
