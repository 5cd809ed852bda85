#include "http/headers.h"

#include <gtest/gtest.h>

#include "http/request_options.h"
#include "support/printers.h"

namespace quelvo {
namespace {

TEST(RequestOptions, DefaultsAreGetWithoutCookiesAndEverySwitchOn) {
  // Callers lean on these: a fetch given no options sends a GET with the default header lines,
  // leaves cookies to the stack and follows redirects.
  const RequestOptions options;
  EXPECT_EQ(methodVerb(options.method), Text("GET"));
  EXPECT_FALSE(options.cookies.has_value());
  EXPECT_EQ(std::get<Text>(options.body), Text());
  EXPECT_TRUE(options.headers.empty());
  EXPECT_FALSE(options.noRedirect);
  EXPECT_TRUE(options.proxy.empty());
  EXPECT_TRUE(options.mergeReceivedCookies);
  EXPECT_TRUE(options.addDefaultHeaders);
  EXPECT_TRUE(options.normaliseHeaderNames);
}

TEST(MethodVerb, OutOfRangeIndicesAreGet) {
  struct Case {
    int method;
    const char* verb;
  };
  const Case cases[] = {{0, "GET"},     {1, "POST"},   {2, "HEAD"},     {3, "PUT"},
                        {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"},    {7, "CONNECT"},
                        {8, "GET"},     {-1, "GET"},   {INT_MIN, "GET"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(methodVerb(c.method), Text(c.verb));
  }
  EXPECT_EQ(normaliseMethod(8), 0);
  EXPECT_EQ(normaliseMethod(3), 3);
  EXPECT_EQ(methodFromIndex(8), HttpMethod::kGet);
  EXPECT_EQ(methodFromIndex(-1), HttpMethod::kGet);
  EXPECT_EQ(methodFromIndex(7), HttpMethod::kConnect);
}

TEST(NormaliseHeaderText, CapitalisesNamesAndDropsLinesWithoutAColon) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"empty lines and a line without a colon", "\r\naccept-language:zh\r\nfoo\r\n",
       "Accept-Language:zh"},
      {"word by word", "user-agent: x", "User-Agent: x"},
      {"other letters stay", "content-TYPE:a", "Content-TYPE:a"},
      {"capitals stay", "X-REQUESTED-WITH: y", "X-REQUESTED-WITH: y"},
      {"value untouched", "referer: http://a-b.c/d-e", "Referer: http://a-b.c/d-e"},
      {"several lines", "a: 1\r\nb-c: 2", "A: 1\r\nB-C: 2"},
      {"two-byte character in the name", "\xB1\xEA-x: 1", "\xB1\xEA-X: 1"},
      {"a \"-\" that is a second byte starts no word", "\x81-z:", "\x81-z:"},
      {"the next real \"-\" does", "\x81-z-y: 1", "\x81-z-Y: 1"},
      {"only lines without a colon", "foo\r\nbar", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normaliseHeaderText(Text(c.input)), Text(c.expected));
  }
}

TEST(HeaderNameAndValue, SplitAtTheFirstColonAndTrim) {
  EXPECT_EQ(headerName(Text("Referer: x:y")), Text("Referer"));
  EXPECT_EQ(headerValue(Text("Referer: x:y")), Text("x:y"));
  EXPECT_EQ(headerName(Text("  A  :  b  ")), Text("A"));
  EXPECT_EQ(headerValue(Text("  A  :  b  ")), Text("b"));
  EXPECT_EQ(headerValue(Text("Cookie: ttreq=1$ab; ")), Text("ttreq=1$ab;"));
  EXPECT_EQ(headerName(Text("no colon")), Text());
  EXPECT_EQ(headerValue(Text("no colon")), Text());
  EXPECT_EQ(headerValue(Text("A:")), Text());
}

TEST(CompleteDefaultHeaders, AppendsWhatTheTextLacks) {
  const Text url("https://h/p?q=1");
  struct Case {
    const char* name;
    const char* headers;
    int method;
    bool withUserAgent;
    const char* expected;
  };
  const Case cases[] = {
      {"empty text, GET", "", 0, false,
       "\r\nAccept: */*\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"},
      {"POST adds the form content type", "", 1, false,
       "\r\nAccept: */*\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"
       "\r\nContent-Type: application/x-www-form-urlencoded"},
      {"out-of-range method is GET", "", 9, false,
       "\r\nAccept: */*\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"},
      {"with user agent", "", 0, true,
       "\r\nAccept: */*\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"
       "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"probe found in any case", "accept: text/html", 0, false,
       "accept: text/html\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"},
      {"Accept-Language does not satisfy Accept:", "Accept-Language: en", 0, false,
       "Accept-Language: en\r\nAccept: */*\r\nReferer: https://h/p?q=1"},
      {"X-Accept: satisfies the probe", "X-Accept: 1", 0, false,
       "X-Accept: 1\r\nReferer: https://h/p?q=1\r\nAccept-Language: zh-cn"},
      {"caller's agent kept", "User-Agent: A\r\nCookie: c=1; ", 0, true,
       "User-Agent: A\r\nCookie: c=1; \r\nAccept: */*\r\nReferer: https://h/p?q=1"
       "\r\nAccept-Language: zh-cn"},
      {"caller's content type kept", "content-type: text/plain", 1, false,
       "content-type: text/plain\r\nAccept: */*\r\nReferer: https://h/p?q=1"
       "\r\nAccept-Language: zh-cn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completeDefaultHeaders(Text(c.headers), url, c.method, c.withUserAgent),
              Text(c.expected));
  }
}

}  // namespace
}  // namespace quelvo
