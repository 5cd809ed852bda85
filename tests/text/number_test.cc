/*
 * Tests textToNumber, which reads the leading decimal number of a GBK Text. It skips white space,
 * including the ideographic space, and accepts full-width digits, minus sign and point. It gives 0
 * when no number begins the text. Hexadecimal, inf and nan are not read, and a partial exponent is
 * left unread. Overflow gives a signed infinity, and underflow gives 0. The last test checks the
 * comparison the dispatcher uses on the result.
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/printers.h"

namespace quelvo {
namespace {

TEST(TextToNumber, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* name;
    std::string text;
    double expected;
  };
  // "0x1A" reads the leading "0" and stops at the x, so it gives 0. "1e" and "2e+" stop before the
  // e, since no exponent digits follow.
  const Case cases[] = {
      {"digits", "6712345678901234567", 6712345678901234567.0},
      {"words after the number", "12 abc", 12},
      {"leading white space", " \t\n\v\f\r7", 7},
      {"full-width digits", "\xA3\xB1\xA3\xB2\xA3\xB3", 123},
      {"full-width minus and point", "\xA3\xAD\xA3\xB5\xA3\xAE\xA3\xB5", -5.5},
      {"ideographic space before the number",
       "\xA1\xA1"
       "42",
       42},
      {"sign", "+5", 5},
      {"exponent", "-3.5e2", -350},
      {"exponent without digits stops before it", "1e", 1},
      {"exponent with a sign only", "2e+", 2},
      {"point first", ".5", 0.5},
      {"point last", "5.", 5},
      {"no number", "abc", 0},
      {"only a sign", "-", 0},
      {"only a point", ".", 0},
      {"empty", "", 0},
      {"result block", "\r\n\xA1\xF2\xB1\xEA", 0},
      {"hexadecimal is not read", "0x1A", 0},
      {"infinity is not read", "inf", 0},
      {"nan is not read", "nan", 0},
      {"comma ends the number", "1,5", 1},
      {"lead byte at the very end", "3\xA3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(textToNumber(Text(c.text)), c.expected);
  }
}

TEST(TextToNumber, OutOfRangeValues) {
  EXPECT_TRUE(std::isinf(textToNumber(Text("1e999"))));
  EXPECT_EQ(textToNumber(Text("1e-999")), 0.0);
  // 400 nines is about 1e400, past the largest double, so the result is infinite.
  EXPECT_TRUE(std::isinf(textToNumber(Text(std::string(400, '9')))));
  // The sign stays; a point or an exponent decides only with the first significant digit.
  EXPECT_EQ(textToNumber(Text("-1e999")), -HUGE_VAL);
  EXPECT_EQ(textToNumber(Text("+1e999")), HUGE_VAL);
  // The value is the mantissa's first significant digit scaled by the exponent. 0.00001e-400 is
  // 1e-405, so it underflows to 0; an exponent with 21 digits still gives 0.
  EXPECT_EQ(textToNumber(Text("0.00001e-400")), 0.0);
  EXPECT_EQ(textToNumber(Text("123e-999999999999999999999")), 0.0);
  // 0.000001e999 is 1e993, so the result is infinite.
  EXPECT_EQ(textToNumber(Text("0.000001e999")), HUGE_VAL);
  EXPECT_TRUE(std::isinf(textToNumber(Text("0.0001e313"))));
  // 0.0001e312 is exactly 1e308, which is still finite, while 0.0001e313 is 1e309 and is not.
  EXPECT_DOUBLE_EQ(textToNumber(Text("0.0001e312")), 1e308);
}

// The dispatcher's item-id test: the value minus 1 must exceed 0.0000001.
TEST(TextToNumber, ItemIdThreshold) {
  struct Case {
    const char* text;
    bool isItemId;
  };
  const Case cases[] = {
      {"1", false}, {"1.00000001", false}, {"1.0000002", true}, {"12", true},
      {"0", false}, {"-5", false},         {"2 words", true},   {"\xA3\xB1\xA3\xB2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "1.00000001" minus 1 is 1e-8, under the threshold. "1.0000002" minus 1 is 2e-7, over it.
    // Negatives and 0 always fall short.
    EXPECT_EQ(textToNumber(Text(c.text)) - 1 > 0.0000001, c.isItemId);
  }
}

}  // namespace
}  // namespace quelvo
