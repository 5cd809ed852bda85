/*
 * Tests for base64Decode, base64Encode and stripTrailingZeroBytes. Decoding takes the caller's
 * Text and cleans it in place. Bytes outside the alphabet end their group, and a group cut short
 * by the end of the text keeps its zero bytes unless those are stripped. Encoding uses padding,
 * and its output decodes back to the input.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"

namespace quelvo {
namespace {

TEST(Base64Decode, PaddingAndMissingPadding) {
  struct Case {
    const char* name;
    std::string input;
    bool stripZeros;
    std::string expected;
  };
  // "QUI" lacks its padding, so the group is filled out to three bytes with a trailing zero;
  // stripZeros drops that zero and leaves "AB". In "QUJD=" the lone padding after a full group
  // adds nothing.
  const Case cases[] = {
      {"three bytes", "QUJD", false, "ABC"},
      {"one padding character", "QUI=", false, "AB"},
      {"two padding characters", "QQ==", false, "A"},
      {"two groups", "QUJDREU=", false, "ABCDE"},
      {"spaces and CR LF inside", "QU JD\r\n", false, "ABC"},
      {"ideographic space inside", "QU\xA1\xA1JD", false, "ABC"},
      {"empty", "", false, ""},
      {"padding missing", "QUI", false, std::string("AB\0", 3)},
      {"padding missing, zeros stripped", "QUI", true, "AB"},
      {"a group of padding alone after a complete one", "QUJD=", false, "ABC"},
      {"all 64 letters", "+/+/", false, "\xFB\xFF\xBF"},
      {"an address", "aHR0cDovL3YuZXhhbXBsZS92Lm1wND9hPTEmYj0y", false,
       "http://v.example/v.mp4?a=1&b=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is put into a named Text because base64Decode may change the caller's variable.
    Text variable(c.input);
    EXPECT_EQ(base64Decode(variable, c.stripZeros), Bytes(c.expected));
  }
}

TEST(Base64Decode, CleansTheCallersVariable) {
  Text variable("QU JD\r\nREU=");
  // The spaces and the CR LF pair are removed, and the padding is kept.
  base64Decode(variable);
  EXPECT_EQ(variable, Text("QUJDREU="));
  // A carriage return or a line feed on its own stays.
  Text lone("QU\rJD");
  base64Decode(lone);
  EXPECT_EQ(lone, Text("QU\rJD"));
}

TEST(Base64Decode, BytesOutsideTheAlphabetEndTheirGroup) {
  // A byte outside the alphabet ends its group where it stands, as padding does; a group cut at
  // its first position gives nothing. A group cut short by the end of the text keeps its zeros.
  struct Case {
    const char* input;
    std::string expected;
  };
  // "Q" alone gives three bytes, two of them zero, because the end of the text, not a foreign
  // byte, cut the group.
  const Case cases[] = {
      {"====", ""},
      {"=", ""},
      {"Q", std::string("@\0\0", 3)},
      {"-_-_", ""},
      {"\xFF\xFE\xFD", ""},
      {"QU=J", "A"},
      {"QUJD-_-_", "ABC"},
      {"\xB1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Text variable(c.input);
    EXPECT_EQ(base64Decode(variable), Bytes(c.expected));
  }
}

TEST(StripTrailingZeroBytes, OnlyTheEnd) {
  // Only the trailing run of zeros goes: the zero between "a" and "b" stays, and an all-zero input
  // becomes empty.
  EXPECT_EQ(stripTrailingZeroBytes(Bytes(std::string("a\0b\0\0", 5))),
            Bytes(std::string("a\0b", 3)));
  EXPECT_EQ(stripTrailingZeroBytes(Bytes(std::string("\0\0", 2))), Bytes());
  EXPECT_EQ(stripTrailingZeroBytes(Bytes()), Bytes());
}

TEST(Base64Encode, StandardAlphabetWithPadding) {
  struct Case {
    std::string input;
    const char* expected;
  };
  // One leftover byte gives two letters and "==", two leftover bytes give three letters and "=",
  // and three bytes give four letters with no padding.
  const Case cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"user:pass", "dXNlcjpwYXNz"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(base64Encode(c.input), Text(c.expected));
    // A separate variable is used because base64Decode takes it as the caller's variable.
    Text back = base64Encode(c.input);
    EXPECT_EQ(base64Decode(back), Bytes(c.input));
  }
}

}  // namespace
}  // namespace quelvo
