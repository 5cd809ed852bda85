/*
 * Tests CookieJar by feeding raw response header blocks to storeFrom and checking the Cookie line
 * that cookieLineFor builds for a URL. Every time is passed in explicitly as seconds past kBase,
 * so expiry is checked without waiting. The main table gives each case a fresh jar, stores its
 * responses in order and then checks its requests in order, so a later response can replace or
 * delete an earlier cookie. The other tests cover the size and count bounds, eviction from a full
 * jar, clear, and concurrent stores and reads from several threads.
 */
#include "platform/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/url.h"
#include "support/start_gate.h"

// The jar shared by the Windows transport's two stacks keeps cookies as a browser does and sends
// them in libcurl's order, so that both editions send the same Cookie line.

namespace quelvo::platform {
namespace {

using Clock = CookieJar::Clock;

// 2024-03-01 00:00:00 UTC; the cases count their seconds from here.
const Clock::time_point kBase = Clock::from_time_t(1709251200);

// Every time given to the jar passes through here, so an "at" of 0 means kBase itself.
Clock::time_point later(int seconds) { return kBase + std::chrono::seconds(seconds); }

// A URL that splitUrl rejects fails the test but still yields default UrlParts, so the rest of the
// case runs.
UrlParts address(std::string_view url) {
  auto parts = splitUrl(url);
  EXPECT_TRUE(parts.has_value()) << url;
  return parts.value_or(UrlParts{});
}

// Wraps the lines as a whole response header: a status line first, each line ended by CRLF, and an
// empty line closing the block.
std::string headerBlock(const std::vector<std::string>& lines) {
  std::string block = "HTTP/1.1 200 OK\r\n";
  for (const std::string& line : lines) block += line + "\r\n";
  return block + "\r\n";
}

// Builds Set-Cookie lines for indices from "from" up to but not including "to". Adding 1000 keeps
// every name the same length, so ordering by name length never separates them and they come back
// oldest first.
std::vector<std::string> setCookies(std::string_view prefix, int from, int to,
                                    std::string_view attributes = "") {
  std::vector<std::string> lines;
  for (int i = from; i < to; ++i) {
    lines.push_back("Set-Cookie: " + std::string(prefix) + std::to_string(1000 + i) + "=1" +
                    std::string(attributes));
  }
  return lines;
}

TEST(CookieJar, StoresAndSendsAsBrowsersDo) {
  struct Response {
    const char* url;
    std::vector<std::string> lines;
    int at = 0;
  };
  struct Request {
    const char* url;
    const char* expected;
    int at = 0;
  };
  struct Case {
    const char* what;
    std::vector<Response> responses;
    std::vector<Request> requests;
  };
  // expiresSoon is one hour past kBase, 3600 seconds. expiredLongAgo lies before kBase, so it
  // deletes a cookie rather than setting one.
  const std::string expiresSoon = "; Expires=Fri, 01 Mar 2024 01:00:00 GMT";
  const std::string expiredLongAgo = "; Expires=Thu, 01 Jan 1970 00:00:00 GMT";
  // In the Max-Age case the response is stored at 50, so Max-Age=100 ends m and k at 150: both are
  // sent at 149 and gone at 151. j's Max-Age is unreadable, so j stays as a session cookie. In the
  // Expires case a ends at 3600, b at 7200 and c at 10800. d's impossible date and e's distant one
  // keep both alive at fifty years. f is never sent, so its two-digit year is read as a past date.
  const Case cases[] = {
      {"a cookie without Domain stays on its host",
       {{"https://A.example/", {"Set-Cookie: h=1"}}},
       {{"https://a.example/", "h=1"}, {"https://sub.a.example/", ""}, {"https://b.example/", ""}}},
      {"Domain reaches the hosts below it, without its leading dot, in any case",
       {{"https://www.a.example/", {"Set-Cookie: d=1; Domain=.A.Example"}}},
       {{"https://a.example/", "d=1"},
        {"https://x.y.a.example/", "d=1"},
        {"https://xa.example/", ""}}},
      {"a Domain that does not cover the host drops the cookie",
       {{"https://www.a.example/",
         {"Set-Cookie: x=1; Domain=b.example", "Set-Cookie: y=1; Domain=sub.www.a.example"}}},
       {{"https://www.a.example/", ""},
        {"https://b.example/", ""},
        {"https://sub.www.a.example/", ""}}},
      {"a Domain without a dot is taken only when it is the host",
       {{"https://a.example/", {"Set-Cookie: s=1; Domain=example"}},
        {"http://localhost/", {"Set-Cookie: l=1; Domain=localhost"}}},
       {{"https://a.example/", ""}, {"https://b.example/", ""}, {"http://localhost/", "l=1"}}},
      {"an IP address host accepts only a Domain equal to itself",
       {{"http://10.0.0.1/",
         {"Set-Cookie: a=1", "Set-Cookie: b=1; Domain=10.0.0.1", "Set-Cookie: c=1; Domain=0.0.1"}},
        {"http://[::1]:8080/", {"Set-Cookie: v=1"}}},
       {{"http://10.0.0.1/", "a=1; b=1"}, {"http://[::1]/", "v=1"}}},
      {"blanks are trimmed; nameless, valueless and control-laden cookies are dropped",
       {{"https://a.example/",
         {"Set-Cookie: bare", "Set-Cookie: =v", "Set-Cookie: \t t = v w ;Path=/",
          std::string("Set-Cookie: c=a\x01") + "b", "Set-Cookie: e=; Domain="}}},
       {{"https://a.example/", "t=v w; e="}, {"https://sub.a.example/", ""}}},
      {"without Path the cookie takes the directory of the request",
       {{"https://a.example/docs/page?q=1", {"Set-Cookie: p=1"}}},
       {{"https://a.example/docs", "p=1"},
        {"https://a.example/docs/", "p=1"},
        {"https://a.example/docs/x/y", "p=1"},
        {"https://a.example/docsx", ""},
        {"https://a.example/", ""}}},
      {"Path matches whole segments; one not starting with a slash is the default",
       {{"https://a.example/",
         {"Set-Cookie: p=1; Path=/docs", "Set-Cookie: q=1; Path=/docs/",
          "Set-Cookie: r=1; Path=docs"}}},
       {{"https://a.example/docs", "p=1; r=1"},
        {"https://a.example/docs/", "q=1; p=1; r=1"},
        {"https://a.example/docsx", "r=1"}}},
      {"Secure cookies come only from and go only to https",
       {{"http://a.example/", {"Set-Cookie: s=1; Secure"}},
        {"https://a.example/", {"Set-Cookie: t=1; Secure; HttpOnly"}}},
       {{"https://a.example/", "t=1"}, {"http://a.example/", ""}}},
      {"http may neither replace nor delete a Secure cookie",
       {{"https://a.example/", {"Set-Cookie: s=1; Secure"}},
        {"http://a.example/",
         {"Set-Cookie: s=2", "Set-Cookie: s=3; Max-Age=0", "Set-Cookie: o=1"}}},
       {{"https://a.example/", "s=1; o=1"}, {"http://a.example/", "o=1"}}},
      {"Max-Age zero or below and a past Expires delete the stored cookie",
       {{"https://a.example/",
         {"Set-Cookie: a=1", "Set-Cookie: b=1", "Set-Cookie: c=1", "Set-Cookie: d=1"}},
        {"https://a.example/",
         {"Set-Cookie: a=x; Max-Age=0", "Set-Cookie: b=x; Max-Age=-5",
          "Set-Cookie: d=x" + expiredLongAgo, "Set-Cookie: n=1; max-age=0"}}},
       {{"https://a.example/", "c=1"}}},
      {"Max-Age counts from the response and wins over Expires",
       {{"https://a.example/",
         {"Set-Cookie: m=1; Expires=Fri, 01 Mar 2024 00:02:00 GMT; Max-Age=100",
          "Set-Cookie: k=1; Max-Age=100" + expiredLongAgo, "Set-Cookie: j=1; Max-Age=soon"},
         50}},
       {{"https://a.example/", "m=1; k=1; j=1", 149}, {"https://a.example/", "j=1", 151}}},
      {"Expires is read in the usual date forms; an unreadable one makes a session cookie",
       {{"https://a.example/",
         {"Set-Cookie: a=1" + expiresSoon,
          "Set-Cookie: b=1; expires=Friday, 01-Mar-24 02:00:00 GMT",
          "Set-Cookie: c=1; EXPIRES=Fri Mar  1 03:00:00 2024",
          "Set-Cookie: d=1; Expires=Fri, 30 Feb 2024 00:00:00 GMT",
          "Set-Cookie: e=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT",
          "Set-Cookie: f=1; Expires=Fri, 01 Jan 99 00:00:00 GMT",
          "Set-Cookie: g=1" + expiredLongAgo}}},
       {{"https://a.example/", "a=1; b=1; c=1; d=1; e=1", 3599},
        {"https://a.example/", "b=1; c=1; d=1; e=1", 3601},
        {"https://a.example/", "d=1; e=1", 10801},
        {"https://a.example/", "d=1; e=1", 3600 * 24 * 365 * 50}}},
      {"a cookie of the same name, domain and path replaces the old one in its place",
       {{"https://a.example/", {"Set-Cookie: a=1", "Set-Cookie: b=1"}},
        {"https://a.example/",
         {"Set-Cookie: a=2", "Set-Cookie: a=3; Path=/x", "Set-Cookie: b=2; Domain=a.example"}}},
       {{"https://a.example/", "a=2; b=1; b=2"},
        {"https://a.example/x/y", "a=3; a=2; b=1; b=2"},
        {"https://sub.a.example/", "b=2"}}},
      {"longer path, then longer domain, then longer name, then the older cookie first",
       {{"https://www.a.example/x/y",
         {"Set-Cookie: z=1; Path=/", "Set-Cookie: dom=1; Domain=a.example; Path=/",
          "Set-Cookie: yy=1; Path=/", "Set-Cookie: y2=1; Path=/", "Set-Cookie: deep=1; Path=/x/y",
          "Set-Cookie: mid=1"}}},
       {{"https://www.a.example/x/y/z", "deep=1; mid=1; yy=1; y2=1; z=1; dom=1"}}},
      {"only Set-Cookie lines count, their name in any case",
       {{"https://a.example/",
         {"set-cookie: a=1", "SET-COOKIE:b=1", "Set-Cookie2: c=1", "X-Set-Cookie: d=1",
          "Set-Cookie : e=1"}}},
       {{"https://a.example/", "a=1; b=1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CookieJar jar;
    for (const Response& response : c.responses) {
      jar.storeFrom(address(response.url), headerBlock(response.lines), later(response.at));
    }
    // In the replacement case a=2 takes a=1's place ahead of b=1. a=3 differs in path and b=2 in
    // domain, so both are kept beside the older cookies. Only b=2 reaches sub.a.example.
    for (const Request& request : c.requests) {
      SCOPED_TRACE(request.url);
      EXPECT_EQ(jar.cookieLineFor(address(request.url), later(request.at)), request.expected);
    }
  }
}

TEST(CookieJar, BoundsWhatAServerCanMakeItHoldAndSend) {
  const UrlParts site = address("https://a.example/");
  CookieJar jar;
  // a's name and value together are exactly kMaxNameAndValue long and are kept; b's are one longer
  // and are dropped, so the bound includes its limit.
  const std::string fits(CookieJar::kMaxNameAndValue - 1, 'v');
  jar.storeFrom(site, headerBlock({"Set-Cookie: a=" + fits, "Set-Cookie: b=" + fits + "v"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(site, kBase), "a=" + fits);

  // The attributes count towards the line's bound: a path of any length would go in otherwise.
  jar.clear();
  // The path alone is longer than kMaxSetCookieLine, so a's line is over the bound whatever its
  // name and value. Only b is stored.
  const std::string longPath = "/" + std::string(CookieJar::kMaxSetCookieLine, 'p');
  jar.storeFrom(site, headerBlock({"Set-Cookie: a=1; Path=" + longPath, "Set-Cookie: b=2"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(address("https://a.example" + longPath), kBase), "b=2");

  jar.clear();
  // One response sets 60 cookies and only the first 50 come back. The next check shows a line can
  // carry more than 50, so the cut is on how many one response may set.
  jar.storeFrom(site, headerBlock(setCookies("k", 0, 60)), kBase);
  std::string first50;
  for (int i = 0; i < 50; ++i) first50 += (i > 0 ? "; k" : "k") + std::to_string(1000 + i) + "=1";
  EXPECT_EQ(jar.cookieLineFor(site, kBase), first50);

  jar.clear();
  // Four responses of 50 store 200 cookies, and the line carries only kMaxSent of them. Names have
  // equal length and share path and domain, so the ones sent are the oldest, from k1000 through
  // k1149.
  for (int from = 0; from < 200; from += 50) {
    jar.storeFrom(site, headerBlock(setCookies("k", from, from + 50)), kBase);
  }
  const std::string sent = jar.cookieLineFor(site, kBase);
  EXPECT_EQ(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '=')),
            CookieJar::kMaxSent);
  EXPECT_TRUE(sent.starts_with(first50));
  EXPECT_TRUE(sent.ends_with("k1149=1"));

  // The line ends before the first cookie that would take it past the bound, as libcurl's does.
  jar.clear();
  // a and b are each over 4000 bytes. c does not fit after them, and d is left out even though it
  // would fit, because the line ends at c.
  const std::string big(4000, 'x');
  jar.storeFrom(site,
                headerBlock({"Set-Cookie: a=" + big, "Set-Cookie: b=" + big,
                             "Set-Cookie: c=" + std::string(200, 'y'), "Set-Cookie: d=1"}),
                kBase);
  EXPECT_EQ(jar.cookieLineFor(site, kBase), "a=" + big + "; b=" + big);
}

TEST(CookieJar, WhenFullDropsTheCookieThatExpiresFirstAndSessionCookiesLast) {
  CookieJar jar;
  const UrlParts many = address("https://many.example/");
  // Fills the jar to one short of kMaxCookies with session cookies, in batches of 50 because one
  // response sets no more. std::min trims the last batch, leaving room for exactly one more
  // cookie.
  const int sessionCookies = static_cast<int>(CookieJar::kMaxCookies) - 1;
  for (int from = 0; from < sessionCookies; from += 50) {
    const int to = std::min(from + 50, sessionCookies);
    jar.storeFrom(many, headerBlock(setCookies("s", from, to)), kBase);
  }
  const UrlParts other = address("https://other.example/");
  jar.storeFrom(other, headerBlock({"Set-Cookie: late=1; Max-Age=200"}), kBase);
  // late took the last place, so the jar is full. early expires before late and is the one that
  // goes, so late stays and no session cookie is lost.
  jar.storeFrom(other, headerBlock({"Set-Cookie: early=1; Max-Age=100"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(other, kBase), "late=1");
  EXPECT_TRUE(jar.cookieLineFor(many, kBase).starts_with("s1000=1; s1001=1;"));

  // Once no persistent cookie is left, the oldest session cookie goes.
  jar.storeFrom(other, headerBlock({"Set-Cookie: n1=1"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(other, kBase), "n1=1");
  // n1 pushed out late, the only persistent cookie. n2 finds no persistent cookie left, so s1000,
  // the oldest session cookie, is dropped and many's line now starts at s1001.
  jar.storeFrom(other, headerBlock({"Set-Cookie: n2=1"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(other, kBase), "n1=1; n2=1");
  EXPECT_TRUE(jar.cookieLineFor(many, kBase).starts_with("s1001=1; s1002=1;"));
}

// clear drops persistent and session cookies alike, and the jar stores new cookies afterwards as
// before.
TEST(CookieJar, ClearForgetsEverything) {
  CookieJar jar;
  const UrlParts site = address("https://a.example/");
  jar.storeFrom(site, headerBlock({"Set-Cookie: a=1; Max-Age=100", "Set-Cookie: b=1"}), kBase);
  ASSERT_EQ(jar.cookieLineFor(site, kBase), "a=1; b=1");
  jar.clear();
  EXPECT_EQ(jar.cookieLineFor(site, kBase), "");
  jar.storeFrom(site, headerBlock({"Set-Cookie: c=1"}), kBase);
  EXPECT_EQ(jar.cookieLineFor(site, kBase), "c=1");
}

// Splits a Cookie line at each "; ". At the last part find returns npos, end becomes the size and
// "at" moves past it, which ends the loop. An empty line gives no parts.
std::vector<std::string> splitLine(const std::string& line) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find("; ", at), line.size());
    parts.push_back(line.substr(at, end - at));
    at = end + 2;
  }
  return parts;
}

// Each cookie's value equals its name, so any part read back with no '=' or with two differing
// sides shows a mangled line.
TEST(CookieJar, KeepsEveryCookieWhenThreadsStoreAndReadAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 30;
  CookieJar jar;
  const UrlParts site = address("https://a.example/");
  quelvo::testing::StartGate gate(kThreads);
  // Each thread writes only to its own badLines entry, so the vectors need no locking.
  std::vector<std::vector<std::string>> badLines(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      gate.arriveAndWait();
      for (int i = 0; i < kPerThread; ++i) {
        const std::string name = "t" + std::to_string(t) + "c" + std::to_string(100 + i);
        jar.storeFrom(site, headerBlock({"Set-Cookie: " + name + "=" + name}), kBase);
        for (const std::string& part : splitLine(jar.cookieLineFor(site, kBase))) {
          const std::size_t equals = part.find('=');
          if (equals == std::string::npos || part.substr(0, equals) != part.substr(equals + 1)) {
            badLines[t].push_back(part);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // bad.front() is streamed only when the expectation fails, that is only when bad is not empty.
  for (const auto& bad : badLines) EXPECT_TRUE(bad.empty()) << bad.front();
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      // Three-digit indices keep every name the same length. The list built here in
      // thread-then-index order is therefore already sorted and can be compared with the sorted
      // line.
      const std::string name = "t" + std::to_string(t) + "c" + std::to_string(100 + i);
      expected.push_back(name + "=" + name);
    }
  }
  // All 4 × 30 = 120 cookies must be present at the end whatever order the threads stored them in,
  // which is why the line is sorted before comparing.
  std::vector<std::string> sent = splitLine(jar.cookieLineFor(site, kBase));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace quelvo::platform
