/*
 * Checks the cookie helpers. collectSetCookies keeps the name=value part of each line that begins
 * exactly "Set-Cookie: ", trims it, and joins the parts with "; " in arrival order, duplicates
 * included. mergeCookieText lists the received cookies first, once each, then the sent cookies
 * they do not name; a received value of "deleted" drops that name. It also writes the result back
 * into the sent text. cookieName is the trimmed text before the first '='.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include "support/printers.h"

namespace quelvo {
namespace {

TEST(CollectSetCookies, NameValuePartsInOrder) {
  struct Case {
    const char* name;
    const char* headers;
    const char* expected;
  };
  // Only the exact spelling "Set-Cookie: " counts; lowercase, uppercase and Set-Cookie2 lines add
  // nothing.
  const Case cases[] = {
      {"three lines, a name twice",
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
       "Set-Cookie: a=3; HttpOnly\r\n\r\n",
       "a=1; b=2; a=3"},
      {"no Set-Cookie lines", "HTTP/1.1 200 OK\r\nContent-Type: text/html", ""},
      {"empty", "", ""},
      {"other spellings contribute nothing",
       "set-cookie: a=1\r\nSet-Cookie2: b=2\r\nSET-COOKIE: c=3", ""},
      {"attributes dropped", "Set-Cookie: sid=42; Path=/; HttpOnly", "sid=42"},
      {"no attributes", "Set-Cookie: lang=cn", "lang=cn"},
      {"without a space after the colon the line has no name", "Set-Cookie:x=1", ""},
      {"value with spaces trimmed", "Set-Cookie:   x=1   ", "x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collectSetCookies(Text(c.headers)), Text(c.expected));
  }
}

// Ten thousand lines must all come back, in order, each without its Path attribute.
TEST(CollectSetCookies, ManyLines) {
  std::string headers = "HTTP/1.1 200 OK";
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    headers += "\r\nSet-Cookie: c" + std::to_string(i) + "=v; Path=/";
    expected += (i ? "; c" : "c") + std::to_string(i) + "=v";
  }
  EXPECT_EQ(collectSetCookies(Text(headers)), Text(expected));
}

TEST(MergeCookieText, ReceivedCookiesWinByName) {
  struct Case {
    const char* name;
    const char* sent;
    const char* received;
    const char* expected;
  };
  // Names are compared exactly, so "A" and "a" are two cookies; an item with no '=' is named by
  // its whole text, so "flag=1" replaces "flag".
  const Case cases[] = {
      {"replace and keep the rest", "a=1; b=2", "a=9; c=3", "a=9; c=3; b=2"},
      {"deleted removes the cookie", "a=1; b=2", "b=deleted", "a=1"},
      {"both empty", "", "", ""},
      {"trailing semicolon makes no empty item", "a=1;", "", "a=1"},
      {"repeated items kept once", "", "x=1; x=1; y=2", "x=1; y=2"},
      {"names compare exactly", "A=1", "a=2", "a=2; A=1"},
      {"spaces around the texts", "  a=1  ", "  b=2  ", "b=2; a=1"},
      {"nothing received", "a=1; b=2", "", "a=1; b=2"},
      {"item without a value", "flag", "flag=1", "flag=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CookieText sent(c.sent);
    const CookieText merged = mergeCookieText(sent, Text(c.received));
    EXPECT_EQ(merged, Text(c.expected));
    // The merge also replaces the sent text, so both must hold the same result.
    EXPECT_EQ(sent, merged);
  }
}

TEST(CookieName, TrimmedTextBeforeTheFirstEquals) {
  // Only the first '=' ends the name, and the spaces around the name are trimmed.
  EXPECT_EQ(cookieName(Text(" a =1=2")), Text("a"));
  EXPECT_EQ(cookieName(Text(" flag ")), Text("flag"));
  EXPECT_EQ(cookieName(Text()), Text());
}

}  // namespace
}  // namespace quelvo
