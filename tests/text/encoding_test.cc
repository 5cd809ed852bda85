#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gbk.h"

namespace quelvo {
namespace {

using testing::hexOf;

TEST(Utf8ToText, ConvertsToGbk) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"chinese", "\xE6\xA0\x87\xE9\xA2\x98", "\xB1\xEA\xCC\xE2"},
      {"ascii unchanged", "{\"a\":1}", "{\"a\":1}"},
      {"emoji has no GBK form", "a\xF0\x9F\x98\x80z", "a?z"},
      {"invalid UTF-8", "a\xFF\xE6\xA0z", "a??z"},
      {"zero byte in the middle", std::string("ab\0cd", 5), "ab"},
      {"zero byte first", std::string("\0cd", 3), ""},
      {"byte-order mark has no GBK form", "\xEF\xBB\xBFx", "?x"},
      {"full-width colon", "\xEF\xBC\x9A", "\xA3\xBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(utf8ToText(Bytes(c.utf8)).view()), hexOf(c.expected));
  }
}

TEST(TextToUtf8, RoundTripsChinese) {
  EXPECT_EQ(textToUtf8(Text("\xB1\xEA\xCC\xE2")), "\xE6\xA0\x87\xE9\xA2\x98");
  EXPECT_EQ(utf8ToText(textToUtf8(Text("a\xB1\xEA"))), Text("a\xB1\xEA"));
}

TEST(GbkToUtf16, TerminatorUnlessAskedNotTo) {
  EXPECT_EQ(gbkToUtf16(Text()), Bytes());
  EXPECT_EQ(gbkToUtf16(Text(), true), Bytes());
  EXPECT_EQ(gbkToUtf16(Text("A")), Bytes(std::string("A\0\0\0", 4)));
  EXPECT_EQ(gbkToUtf16(Text("A"), true), Bytes(std::string("A\0", 2)));
  EXPECT_EQ(gbkToUtf16(Text("\xB1\xEA"), true), Bytes("\x07\x68"));
}

TEST(Utf16ToGbk, StopsAtTheFirstZeroCharacter) {
  EXPECT_EQ(utf16ToGbk(Bytes(std::string("A\0\x07\x68\0\0B\0", 8))), Text("A\xB1\xEA"));
  EXPECT_EQ(utf16ToGbk(Bytes(std::string("A\0B", 3))), Text("A"));
  EXPECT_EQ(utf16ToGbk(Bytes()), Text());
  EXPECT_EQ(utf16ToText(u"x\U0001F600"), Text("x?"));
}

}  // namespace
}  // namespace quelvo
