#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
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
      {"tag character", "a\xF3\xA0\x81\x81z", "a?z"},
      {"last tag character", "\xF3\xA0\x81\xBF", "?"},
      {"variation selector", "\xEF\xB8\x8F", "?"},
      {"ascii after chinese",
       "\xE6\xA0\x87"
       "abcdefghijklmnopq",
       "\xB1\xEA"
       "abcdefghijklmnopq"},
      {"truncated four-byte sequence", "\xF0\x9F\x98", "?"},
      {"overlong two-byte sequence", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hexOf(utf8ToText(Bytes(c.utf8)).view()), hexOf(c.expected));
  }
}

// The UTF-8 form of a code point.
std::string utf8Of(char32_t code) {
  std::string out;
  appendUtf8(out, code);
  return out;
}

// Every code point, one at a time, becomes exactly one character: a GBK character that the
// platform's own decoding turns back into the same code point, or "?".
TEST(Utf8ToText, EveryCodePointBecomesOneCharacter) {
  std::vector<char32_t> codes;
  std::string gbkPieces;  // each converted character followed by a line feed
  int converted = 0;
  for (char32_t code = 1; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string utf8 = utf8Of(code);
    const Text text = utf8ToText(utf8);
    if (code < 0x80) {
      ASSERT_EQ(text.str(), utf8) << std::hex << static_cast<unsigned>(code);
      continue;
    }
    if (text == Text("?")) continue;
    // One GBK character and nothing else.
    ASSERT_TRUE(text.size() == 1 || text.size() == 2) << std::hex << static_cast<unsigned>(code);
    ASSERT_GE(text.byteAt(0), 0x80) << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(gbkCharLength(text.view(), 0), text.size())
        << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(textToUtf8(text), utf8) << std::hex << static_cast<unsigned>(code);
    codes.push_back(code);
    gbkPieces += text.str();
    gbkPieces += '\n';
    ++converted;
  }
  // GBK has about 21,900 characters; a broken table would give "?" for all of them.
  EXPECT_GT(converted, 21000);

  // The platform's decoding, asked once for all of them, agrees on every one.
  const std::u16string decoded = platform::decodeGbk(gbkPieces);
  std::size_t at = 0;
  for (char32_t code : codes) {
    ASSERT_LT(at + 1, decoded.size());
    ASSERT_EQ(decoded[at], static_cast<char16_t>(code)) << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(decoded[at + 1], u'\n') << std::hex << static_cast<unsigned>(code);
    at += 2;
  }
  EXPECT_EQ(at, decoded.size());

  // All of them at once convert as each does alone.
  std::string all;
  for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    all += utf8Of(code);
  }
  const Text whole = utf8ToText(all);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < whole.size(); i += gbkCharLength(whole.view(), i)) ++characters;
  EXPECT_EQ(characters, 0x10FFFFu - 0x80 + 1 - 0x800);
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
  EXPECT_EQ(utf16ToText(u"x\U000E0041y"), Text("x?y"));
  EXPECT_EQ(utf16ToText(std::u16string(u"a") + char16_t(0xDC00) + char16_t(0xD800) + u"b"),
            Text("a??b"));
}

}  // namespace
}  // namespace quelvo
