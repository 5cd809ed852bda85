/*
 * Tests the conversions between bytes and UTF-16: UTF-8 and GBK in both directions, plus decoding
 * by a named charset. Most tests are tables whose cases run through one conversion under
 * SCOPED_TRACE, so a failure names its case. Together they fix how ill-formed input becomes U+FFFD
 * when decoding and how characters with no target form become '?' when encoding. They also fix how
 * far one bad piece reaches before the next character is read.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"

namespace quelvo::platform {
namespace {

// The count of U+FFFD in each expected value shows how far one bad piece reaches. A truncated
// sequence is one piece. An overlong form, an encoded surrogate or a value past U+10FFFF gives one
// replacement for each of its bytes, two, three and four here.
TEST(DecodeUtf8, ReplacesEachIllFormedPieceOnce) {
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  };
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"chinese", "\xE6\xA0\x87\xE9\xA2\x98", u"\u6807\u9898"},
      {"emoji becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"truncated three-byte sequence in the middle", "a\xE6\xA0z", u"a\uFFFDz"},
      {"truncated sequence at the end", "ab\xE6\xA0", u"ab\uFFFD"},
      {"lead byte at the very end", "ab\xE6", u"ab\uFFFD"},
      {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid byte 0xFF", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"zero byte is kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"byte-order mark is a character", "\xEF\xBB\xBFx", u"\uFEFFx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeUtf8(c.input), c.expected);
  }
}

// Encoding works on whole characters. A surrogate pair gives one '?', and so does a lone surrogate
// or a character GBK cannot hold. No similar-looking substitute is ever taken in its place.
TEST(EncodeGbk, UnrepresentableCharactersBecomeQuestionMarks) {
  struct Case {
    const char* name;
    std::u16string input;
    std::string expected;
  };
  const Case cases[] = {
      {"chinese", u"\u6807\u9898", "\xB1\xEA\xCC\xE2"},
      {"ascii", u"ok", "ok"},
      {"emoji is one character", u"a\U0001F600b", "a?b"},
      {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
      {"replacement character", u"\uFFFD", "?"},
      {"hangul has no GBK form", u"\uD55C", "?"},
      {"no best-fit letter for a capital with an accent", u"\u00C0", "?"},
      {"no best-fit backslash for the yen sign", u"\u00A5", "?"},
      {"no best-fit middle dot for the katakana one", u"\u30FB", "?"},
      {"private use area", u"\uE000\uF8F5", "??"},
      {"euro sign is the single byte 0x80", u"\u20AC", "\x80"},
      {"zero character is kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      // The converter drops tag characters without an error unless told otherwise.
      {"tag character", u"a\U000E0041b", "a?b"},
      {"two tag characters", u"\U000E0001\U000E007F", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeGbk(c.input), c.expected);
  }
}

TEST(DecodeGbk, KeepsAsciiAfterAStrayLeadByte) {
  EXPECT_EQ(decodeGbk("\xB1\xEA\xCC\xE2"), u"\u6807\u9898");
  // A byte that can never start a pair, and a lead byte with nothing after it, each give exactly
  // one U+FFFD.
  EXPECT_EQ(decodeGbk("a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(decodeGbk("ab\xB1"), u"ab\uFFFD");
  // A lead byte followed by a byte that cannot be a second byte: the ASCII byte survives.
  EXPECT_EQ(decodeGbk("\xB1"
                      "1"),
            u"\uFFFD1");
}

// The user-defined areas of GBK and its other pairs without a character are one bad piece each;
// they are not read as characters of the Private Use Area.
TEST(DecodeGbk, PairsWithoutACharacter) {
  struct Case {
    const char* name;
    std::string input;
    std::u16string expected;
  };
  // In "the trail byte is ASCII" the '@' sits where a second byte may, so the pair is one bad
  // piece and the '@' goes with it. The '1' in the test above cannot be a second byte, so it
  // survives. decodeCharset reads the same GBK bytes differently, as its own test shows.
  const Case cases[] = {
      {"user-defined area", "\xAA\xA1", u"\uFFFD"},
      {"last user-defined area", "\xFE\xFE!", u"\uFFFD!"},
      {"the trail byte is ASCII", "\xA1@!", u"\uFFFD!"},
      {"between characters", "\xB1\xEA\xA3\xA0\xCC\xE2", u"\u6807\uFFFD\u9898"},
      {"euro sign", "\x80", u"\u20AC"},
      {"0xFF", "\xFF", u"\uFFFD"},
      {"symbols", "\xA1\xA4\xA1\xAA\xA2\xA1", u"\u00B7\u2014\u2170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeGbk(c.input), c.expected);
  }
}

TEST(Utf8RoundTrip, EncodeUtf8ReplacesLoneSurrogates) {
  EXPECT_EQ(encodeUtf8(u"\u6807x"), "\xE6\xA0\x87x");
  EXPECT_EQ(encodeUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

// Charset names match in any case. An unknown name gives no value rather than some fallback
// decoding. Empty input under a known name gives a value holding an empty string.
TEST(DecodeCharset, KnownAndUnknownNames) {
  ASSERT_TRUE(decodeCharset("utf-8", "\xE6\xA0\x87").has_value());
  EXPECT_EQ(*decodeCharset("UTF-8", "\xE6\xA0\x87"), u"\u6807");
  EXPECT_EQ(*decodeCharset("big5", "\xBC\xD0"), u"\u6A19");
  EXPECT_FALSE(decodeCharset("no-such-charset", "abc").has_value());
  EXPECT_EQ(*decodeCharset("utf-8", ""), u"");
}

TEST(DecodeCharset, CharsetsThatPagesDeclare) {
  struct Case {
    const char* charset;
    std::string input;
    std::u16string expected;
  };
  // The last two cases differ from decodeGbk and decodeUtf8 on the same kind of input. Here each
  // byte of a bad piece is its own U+FFFD: the truncated UTF-8 sequence gives two, and the GBK
  // lead byte keeps the '@' after it.
  const Case cases[] = {
      {"gb18030", "\xB1\xEA\xCC\xE2", u"\u6807\u9898"},
      {"GBK", "\xB1\xEA", u"\u6807"},
      {"Shift_JIS", "\x82\xA0", u"\u3042"},
      {"euc-kr", "\xB0\xA1", u"\uAC00"},
      {"iso-8859-1", "caf\xE9", u"caf\u00E9"},
      {"windows-1252", "\x80\x93", u"\u20AC\u201C"},
      {"windows-1251", "\xCF\xF0", u"\u041F\u0440"},
      {"koi8-r", "\xF0", u"\u041F"},
      {"us-ascii", "a\xE9", u"a\uFFFD"},
      // A page's bytes are replaced one by one, as iconv does: a bad lead byte does not take the
      // byte after it along.
      {"GBK",
       "\xA1\x40"
       "b",
       u"\uFFFD@b"},
      {"utf-8", "a\xE6\xA0z", u"a\uFFFD\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::optional<std::u16string> decoded = decodeCharset(c.charset, c.input);
    // Every charset in the table must be known; a missing value stops that case here, before the
    // dereference.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.expected);
  }
}

// 20000 three-byte sequences decode to 20000 UTF-16 units, and the final 0xFF adds one U+FFFD,
// 20001 in all. Encoding back gives two GBK bytes for each of the 20000 and one '?' for the
// replacement, 40001 bytes.
TEST(Conversions, LargeInputCrossesTheBufferSize) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "\xE6\xA0\x87";
  input += "\xFF";
  const std::u16string decoded = decodeUtf8(input);
  ASSERT_EQ(decoded.size(), 20001u);
  EXPECT_EQ(decoded.back(), u'\uFFFD');
  EXPECT_EQ(encodeGbk(decoded).size(), 40001u);
}

}  // namespace
}  // namespace quelvo::platform
