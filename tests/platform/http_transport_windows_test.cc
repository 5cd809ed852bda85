// The Windows transport against servers on loopback, every test over both of its stacks: WinHTTP,
// and WinInet for the exchanges that ask for it (with a proxy, those go over WinHTTP as well).
//
// Plain HTTP servers run inside this process (raw sockets, so that the exact bytes of a request
// can be checked). TLS and the authenticating proxy come from the TLS front outside Wine
// (support/tls_front.h): the test servers with the test authority's good, expired, self-signed
// and other-host certificates, and tinyproxy.

// httplib.h brings in winsock2.h, which must come before windows.h.
// clang-format off
#include <httplib.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_transport.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/tinyproxy.h"

namespace quelvo::platform {
namespace {

using namespace std::chrono_literals;

using testing::closedLoopbackPort;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

// Returns the head up to and including the blank line. The caller must pass a request that
// contains that blank line.
std::string headOf(const std::string& request) {
  return request.substr(0, request.find("\r\n\r\n") + 4);
}

// Returns the whole string when it has no line break.
std::string firstLine(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// The value of a header line of a raw request, "" when absent.
std::string headerOf(const std::string& request, std::string_view name) {
  // Starting the key with a line break means the request line never matches and a name cannot
  // match the end of a longer header name. The comparison is case-sensitive.
  const std::string key = "\r\n" + std::string(name) + ": ";
  const std::size_t at = request.find(key);
  // A match after the blank line is in the body, not the head, so it counts as absent.
  if (at == std::string::npos || at > request.find("\r\n\r\n")) return std::string();
  const std::size_t start = at + key.size();
  return request.substr(start, request.find("\r\n", start) - start);
}

// "GET /set/<name>=<value>" sets that cookie for the whole site; any other request gets back the
// Cookie line it came with.
RawReply setOrEchoCookies(const std::string& request) {
  const std::string line = firstLine(request);
  if (line.starts_with("GET /set/")) {
    // Offset 9 skips "GET /set/". For example, "GET /set/c12=1 HTTP/1.1" gives the cookie "c12=1".
    const std::string cookie = line.substr(9, line.find(' ', 9) - 9);
    return RawReply{rawResponse("200 OK", {"Set-Cookie: " + cookie + "; Path=/"}, "")};
  }
  return RawReply{rawResponse("200 OK", {}, headerOf(request, "Cookie"))};
}

class WinHttpTransportTest : public ::testing::TestWithParam<HttpStack> {
 protected:
  std::unique_ptr<HttpTransport> transport(TransportConfig config = {}) {
    // Every transport in these tests gets a two-second stall limit, whatever the given config
    // says.
    config.stallLimit = 2s;
    return HttpTransport::create(std::move(config));
  }
  static bool overWinInet() { return GetParam() == HttpStack::kWinInet; }
  // WinInet adds this line to every request with a body that is not empty, after the request's
  // own lines.
  static std::string winInetBodyLine() {
    return overWinInet() ? "Cache-Control: no-cache\r\n" : "";
  }
  // A request over the stack under test.
  static HttpRequest newRequest() {
    // Only the stack is set here; each test fills in the URL and anything else it needs.
    HttpRequest request;
    request.stack = GetParam();
    return request;
  }
};

INSTANTIATE_TEST_SUITE_P(Stacks, WinHttpTransportTest,
                         ::testing::Values(HttpStack::kWinHttp, HttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<HttpStack>& info) {
                           // The stack's name becomes the suffix of each test name.
                           return info.param == HttpStack::kWinInet ? "WinInet" : "WinHttp";
                         });

// What WinHTTP puts on the wire, compared byte for byte: the lines of the request in its order,
// Host first. Things differ from the libcurl edition that cannot be helped: an empty value goes
// out as "Name: " (with the space), the stack's own Content-Length for POST, and WinInet's line
// for a request with a body.
TEST_P(WinHttpTransportTest, SendsOnlyTheLinesItIsGiven) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
  HttpRequest request = newRequest();
  request.verb = "POST";
  request.url = raw.url("/p?q=1");
  // Of these five lines only the well-formed ones reach the wire: the line with no colon and the
  // line with no name are dropped, and X-Cut is cut at its line break so the X-Evil part never
  // appears (see the expected head below).
  request.headerLines = {"X-Empty:", "no colon here", ": no name", "X-Cut: a\r\nX-Evil: 1",
                         "X-Last: 1"};
  // 2 MiB is 2097152 bytes, the Content-Length that appears in the expected head.
  request.body = std::string(2 * 1024 * 1024, 'b');
  const HttpResponse response = transport()->exchange(request);
  EXPECT_TRUE(response.complete());
  const std::string sent = raw.lastRequest();
  EXPECT_EQ(headOf(sent), "POST /p?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) +
                              "\r\nX-Empty: \r\nX-Cut: a\r\nX-Last: 1\r\nContent-Length: "
                              "2097152\r\n" +
                              winInetBodyLine() + "\r\n");
  // Everything after the head must be exactly the body, with no bytes lost or added.
  EXPECT_EQ(sent.size() - headOf(sent).size(), 2u * 1024 * 1024);
}

TEST_P(WinHttpTransportTest, PlacesTheAgentAndTheVersionAsAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    HttpVersion version;
    std::optional<std::string> body;
    std::string verb;
    std::string expectedAfterHost;
    std::string expectedRequestLine;
  };
  // Each case gives the lines expected after Host. A request's own user-agent line, in any letter
  // case, takes the place of the agent; an empty body on GET still sends Content-Length: 0.
  const Case cases[] = {
      {"agent after Host",
       {"X-A: 1"},
       HttpVersion::k11,
       std::nullopt,
       "GET",
       "User-Agent: Agent/1\r\nX-A: 1\r\n\r\n",
       "GET /a HTTP/1.1"},
      {"the request's own agent line",
       {"X-A: 1", "user-agent: Mine"},
       HttpVersion::k11,
       std::nullopt,
       "GET",
       "X-A: 1\r\nuser-agent: Mine\r\n\r\n",
       "GET /a HTTP/1.1"},
      {"HTTP/1.0",
       {},
       HttpVersion::k10,
       std::nullopt,
       "GET",
       "User-Agent: Agent/1\r\n\r\n",
       "GET /a HTTP/1.0"},
      {"GET with an empty body",
       {},
       HttpVersion::k11,
       std::string(),
       "GET",
       "User-Agent: Agent/1\r\nContent-Length: 0\r\n\r\n",
       "GET /a HTTP/1.1"},
      {"HEAD with a body",
       {},
       HttpVersion::k11,
       std::string("xy"),
       "HEAD",
       "User-Agent: Agent/1\r\nContent-Length: 2\r\n\r\n",
       "HEAD /a HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "body")});
    HttpRequest request = newRequest();
    request.verb = c.verb;
    request.url = raw.url("/a");
    // The agent carries a line break and an extra header; no expected block contains X-Evil, so
    // the agent is cut at the break.
    request.userAgent = "Agent/1\r\nX-Evil: 1";
    request.headerLines = c.lines;
    request.version = c.version;
    request.body = c.body;
    const HttpResponse response = transport()->exchange(request);
    EXPECT_TRUE(response.complete());
    const std::string sent = headOf(raw.lastRequest());
    EXPECT_EQ(firstLine(sent), c.expectedRequestLine);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(raw.port()) + "\r\n";
    ASSERT_NE(sent.find(host), std::string::npos) << sent;
    std::string expected = c.expectedAfterHost;
    // Inserting at size() - 2 places WinInet's line before the final blank line. The insert
    // happens only for a body that is not empty, so the GET with an empty body expects no such
    // line.
    if (c.body && !c.body->empty()) expected.insert(expected.size() - 2, winInetBodyLine());
    EXPECT_EQ(sent.substr(sent.find(host) + host.size()), expected);
    // The server sends "body" in every case, but a HEAD exchange must come back with an empty
    // body.
    EXPECT_EQ(response.body, c.verb == "HEAD" ? "" : "body");
  }
}

TEST_P(WinHttpTransportTest, GivesTheHeaderBlockAsReceived) {
  struct Case {
    const char* name;
    std::string head;
    bool needsSingleByteCodePage;
  };
  // Wine reads the response header in the ANSI code page and, under a double-byte one (936),
  // loses the rest of the header block from the first line with a character of two bytes: the
  // bytes above 0x7F are checked only where the code page has single bytes.
  const Case cases[] = {
      {"ASCII", "HTTP/1.1 200 Fine\r\nSet-Cookie: a=1\r\nX-Empty:\r\nContent-Length: 2\r\n\r\n",
       false},
      {"bytes above 0x7F",
       "HTTP/1.1 200 Fine\r\nX-Bytes: caf\xe9 \xc4\xe3\x80\xff\r\nSet-Cookie: a=1\r\n"
       "Content-Length: 2\r\n\r\n",
       true},
  };
  CPINFO codePage{};
  // If GetCPInfo fails, the code page counts as not single-byte, and the case that needs one is
  // skipped.
  const bool singleByte = GetCPInfo(CP_ACP, &codePage) && codePage.MaxCharSize == 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsSingleByteCodePage && !singleByte) continue;
    // The raw reply is the head followed by "ok", the two bytes its Content-Length announces.
    RawHttpServer raw(RawReply{c.head + "ok"});
    HttpRequest request = newRequest();
    request.url = raw.url();
    const HttpResponse response = transport()->exchange(request);
    EXPECT_TRUE(response.complete());
    EXPECT_EQ(response.status, 200);
    // WinInet gives the header lines as it has read them, "Name: value", with the space also
    // where the value is empty.
    std::string expected = c.head;
    const std::size_t empty = expected.find("X-Empty:\r\n");
    // 10 is the length of "X-Empty:\r\n"; on WinInet the expected block has the space added there.
    if (overWinInet() && empty != std::string::npos) expected.replace(empty, 10, "X-Empty: \r\n");
    EXPECT_EQ(response.headerBlock, expected);
    EXPECT_EQ(response.body, "ok");
    EXPECT_EQ(response.bodySize, 2u);
    // With no redirect, the final URL is the URL the request was sent to.
    EXPECT_EQ(response.finalUrl, raw.url());
  }
}

TEST_P(WinHttpTransportTest, SaysWhereAnExchangeFailed) {
  // silent sends nothing and holds the connection for 20 s. stall sends the head and 2 of 10 body
  // bytes, then holds. cut sends the same bytes and closes. whole sends a complete reply.
  RawHttpServer silent(RawReply{"", 20s});
  RawHttpServer stall(RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", 20s});
  RawHttpServer cut(RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"});
  RawHttpServer whole(RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab"});
  RawHttpServer garbage(RawReply{"SSH-2.0-Nonsense\r\n\r\n"});
  struct Case {
    const char* name;
    std::string url;
    HttpFailure failure;
    bool responded;
    std::string body;
  };
  const Case cases[] = {
      {"malformed", "http://a b/", HttpFailure::kAddress, false, ""},
      {"another scheme", "ftp://127.0.0.1/", HttpFailure::kAddress, false, ""},
      {"refused", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/",
       HttpFailure::kConnect, false, ""},
      {"unresolvable", "http://no-such-host.invalid/", HttpFailure::kResolve, false, ""},
      {"silent", silent.url(), HttpFailure::kNoResponse, false, ""},
      // WinInet takes an answer without a status line for one of HTTP/0.9: a 200 whose body is
      // what follows the first line. Nothing in what it hands back tells the two apart.
      overWinInet() ? Case{"garbage", garbage.url(), HttpFailure::kNone, true, "\r\n"}
                    : Case{"garbage", garbage.url(), HttpFailure::kNoResponse, false, ""},
      {"stall after the header", stall.url(), HttpFailure::kTimeout, true, "ab"},
      {"cut", cut.url(), HttpFailure::kReceive, true, "ab"},
      {"whole", whole.url(), HttpFailure::kNone, true, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = newRequest();
    request.url = c.url;
    request.connectTimeout = 1s;
    // With one-second connect and idle timeouts, every case must end within 10 s even though
    // silent and stall hold for 20 s. This shows the timeouts end those exchanges, not the
    // servers.
    request.idleTimeout = 1s;
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse response = transport()->exchange(request);
    // responded is true once a status line has arrived. body keeps the bytes received before a
    // failure, which is why stall and cut both expect "ab".
    EXPECT_EQ(response.failure, c.failure);
    EXPECT_EQ(response.responded, c.responded);
    EXPECT_EQ(response.body, c.body);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
}

TEST_P(WinHttpTransportTest, StreamsTheBodyToTheSinkAndStopsWhenItSaysSo) {
  // 3 MiB plus 7 bytes (3145735) does not end on a round size, so a last short piece must also
  // reach the sink.
  const std::string body(3 * 1024 * 1024 + 7, 'm');
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, body)});
  std::uint64_t taken = 0;
  HttpRequest request = newRequest();
  request.url = raw.url();
  // With a sink set, every byte goes to the sink and response.body stays empty, while bodySize
  // still counts them all.
  request.bodySink = [&](std::string_view piece) {
    taken += piece.size();
    return true;
  };
  HttpResponse response = transport()->exchange(request);
  EXPECT_TRUE(response.complete());
  EXPECT_EQ(taken, body.size());
  EXPECT_EQ(response.bodySize, body.size());
  EXPECT_TRUE(response.body.empty());

  int calls = 0;
  // ++calls < 2 returns true on the first call and false on the second, so the exchange must stop
  // as aborted after exactly two pieces.
  request.bodySink = [&](std::string_view) { return ++calls < 2; };
  response = transport()->exchange(request);
  EXPECT_EQ(response.failure, HttpFailure::kAborted);
  EXPECT_TRUE(response.responded);
  EXPECT_EQ(calls, 2);

  // A stop ends the exchange there: the rest of the body is not waited for.
  RawHttpServer slow(RawReply{
      "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + std::string(1024 * 1024, 's'), 20s});
  request.url = slow.url();
  // The idle timeout is longer than the 10 s limit checked below, so only the sink's stop can
  // explain a fast end.
  request.idleTimeout = 15s;
  request.bodySink = [](std::string_view) { return false; };
  const auto started = std::chrono::steady_clock::now();
  response = transport()->exchange(request);
  EXPECT_EQ(response.failure, HttpFailure::kAborted);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A chain of redirects: /r/<status>/<n> answers <status> to /r/<status>/<n-1>, and /r/x/0 is the
// end. Every hop is recorded.
RawReply redirectChain(const std::string& request, int port) {
  const std::string line = firstLine(request);
  const std::size_t start = line.find(' ') + 1;
  const std::string path = line.substr(start, line.find(' ', start) - start);
  int status = 0;
  int left = 0;
  // For example, "/r/302/2" answers 302 to "/r/302/1", which answers 302 to "/r/302/0". There left
  // is 0, so the reply is the 200 "final". A path like "/r/x/0" fails the scan and also ends the
  // chain.
  if (std::sscanf(path.c_str(), "/r/%d/%d", &status, &left) == 2 && left > 0) {
    return RawReply{rawResponse(std::to_string(status) + " Moved",
                                {"Location: http://127.0.0.1:" + std::to_string(port) + "/r/" +
                                 std::to_string(status) + "/" + std::to_string(left - 1)},
                                "redirect body")};
  }
  return RawReply{rawResponse("200 OK", {}, "final")};
}

TEST_P(WinHttpTransportTest, FollowsRedirectsAsThePolicySays) {
  struct Case {
    const char* name;
    RedirectPolicy policy;
    std::string verb;
    int status;
    int hops;
    int maxRedirects;
    long finalStatus;
    HttpFailure failure;
    std::string followingVerb;
  };
  // hops is how many redirects the chain makes before the final page. The last case has four hops
  // against a limit of three, so it ends with kTooManyRedirects and status 0.
  const Case cases[] = {
      {"stay", RedirectPolicy::kStay, "GET", 302, 1, 10, 302, HttpFailure::kNone, ""},
      {"follow 301", RedirectPolicy::kFollow, "GET", 301, 2, 10, 200, HttpFailure::kNone, "GET"},
      {"POST after 302 turns into GET", RedirectPolicy::kFollow, "POST", 302, 1, 10, 200,
       HttpFailure::kNone, "GET"},
      {"POST after 301 turns into GET", RedirectPolicy::kFollow, "POST", 301, 1, 10, 200,
       HttpFailure::kNone, "GET"},
      {"PUT after 303 turns into GET", RedirectPolicy::kFollow, "PUT", 303, 1, 10, 200,
       HttpFailure::kNone, "GET"},
      {"POST after 307 stays POST", RedirectPolicy::kFollow, "POST", 307, 1, 10, 200,
       HttpFailure::kNone, "POST"},
      {"POST after 308 stays POST", RedirectPolicy::kFollowSameOrUp, "POST", 308, 1, 10, 200,
       HttpFailure::kNone, "POST"},
      {"as many as allowed", RedirectPolicy::kFollow, "GET", 302, 3, 3, 200, HttpFailure::kNone,
       "GET"},
      {"one more than allowed", RedirectPolicy::kFollow, "GET", 302, 4, 3, 0,
       HttpFailure::kTooManyRedirects, "GET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    // The handler needs the server's own port for its Location lines, which is known only after
    // construction, so port is captured by reference and set right after.
    RawHttpServer raw([&port](const std::string& r) { return redirectChain(r, port); });
    port = raw.port();
    HttpRequest request = newRequest();
    request.verb = c.verb;
    request.url = raw.url("/r/" + std::to_string(c.status) + "/" + std::to_string(c.hops));
    // Only verbs other than GET carry the body "payload", so the first follow-up request shows
    // whether the body was kept.
    if (c.verb != "GET") request.body = "payload";
    request.redirects = c.policy;
    request.maxRedirects = c.maxRedirects;
    const HttpResponse response = transport()->exchange(request);
    EXPECT_EQ(response.failure, c.failure);
    EXPECT_EQ(response.status, c.finalStatus);
    const std::vector<std::string> seen = raw.requests();
    // With kStay, the redirect itself is the response, with its own body, and the server sees only
    // one request.
    if (c.policy == RedirectPolicy::kStay) {
      EXPECT_EQ(response.body, "redirect body");
      EXPECT_EQ(seen.size(), 1u);
      continue;
    }
    if (c.failure == HttpFailure::kNone) {
      EXPECT_EQ(response.body, "final");
      EXPECT_EQ(response.finalUrl, raw.url("/r/" + std::to_string(c.status) + "/0"));
    }
    // seen[1] is the first request made after a redirect; its verb and its trailing body are
    // checked against the case.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(firstLine(seen[1]).starts_with(c.followingVerb + " ")) << firstLine(seen[1]);
    const bool bodyKept = c.followingVerb != "GET";
    EXPECT_EQ(seen[1].ends_with("\r\n\r\npayload"), bodyKept);
  }
}

TEST_P(WinHttpTransportTest, SendsServerCredentialsToTheSameOriginOnly) {
  RawHttpServer other(RawReply{rawResponse("200 OK", {}, "other")});
  const std::string away = other.url("/away");
  // /start redirects to /again on the same server, which redirects to the other server. Both
  // requests to home must carry the credentials, and the other server's request must not.
  RawHttpServer home([&](const std::string& r) {
    if (firstLine(r).starts_with("GET /start ")) {
      return RawReply{rawResponse("302 Found", {"Location: /again"}, "")};
    }
    if (firstLine(r).starts_with("GET /again ")) {
      return RawReply{rawResponse("302 Found", {"Location: " + away}, "")};
    }
    return RawReply{rawResponse("404 Not Found", {}, "")};
  });
  HttpRequest request = newRequest();
  request.url = home.url("/start");
  request.redirects = RedirectPolicy::kFollow;
  request.serverCredentials = Credentials{"user", "secret"};
  const HttpResponse response = transport()->exchange(request);
  EXPECT_TRUE(response.complete());
  EXPECT_EQ(response.body, "other");
  const std::vector<std::string> seen = home.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const std::string& r : seen)
    EXPECT_EQ(headerOf(r, "Authorization"), "Basic dXNlcjpzZWNyZXQ=");
  EXPECT_EQ(headerOf(other.lastRequest(), "Authorization"), "");
}

TEST_P(WinHttpTransportTest, KeepsCookiesAsThePolicySays) {
  // /set sets the cookie s=1 and redirects to /show; any other path echoes back the Cookie line it
  // received.
  RawHttpServer raw([](const std::string& r) {
    if (firstLine(r).starts_with("GET /set ")) {
      return RawReply{rawResponse("302 Found", {"Set-Cookie: s=1; Path=/", "Location: /show"}, "")};
    }
    return RawReply{rawResponse("200 OK", {}, headerOf(r, "Cookie"))};
  });
  struct Case {
    const char* name;
    CookiePolicy policy;
    std::string onRedirect;
    std::string onLaterExchange;
  };
  // kNone never sends the cookie. kPerRequest keeps it only within one exchange, so the redirect
  // carries it but a later exchange does not. kClient keeps it in the transport until
  // clearCookies.
  const Case cases[] = {
      {"none", CookiePolicy::kNone, "", ""},
      {"per request", CookiePolicy::kPerRequest, "s=1", ""},
      {"client", CookiePolicy::kClient, "s=1", "s=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new transport, so cookies from one case cannot reach the next.
    const std::unique_ptr<HttpTransport> client = transport();
    HttpRequest request = newRequest();
    request.url = raw.url("/set");
    request.redirects = RedirectPolicy::kFollow;
    request.cookies = c.policy;
    EXPECT_EQ(client->exchange(request).body, c.onRedirect);
    request.url = raw.url("/show");
    EXPECT_EQ(client->exchange(request).body, c.onLaterExchange);
    if (c.policy == CookiePolicy::kClient) {
      client->clearCookies();
      EXPECT_EQ(client->exchange(request).body, "");
    }
  }
}

TEST_P(WinHttpTransportTest, TheClientCookieStoreServesManyThreads) {
  RawHttpServer raw(setOrEchoCookies);
  const std::unique_ptr<HttpTransport> client = transport();
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  // Four threads each set five cookies: c0 to c4, c10 to c14, c20 to c24 and c30 to c34. That
  // makes 20 distinct names, all kept in the one client.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        HttpRequest request = newRequest();
        request.url = raw.url("/set/c" + std::to_string(t * 10 + i) + "=1");
        request.cookies = CookiePolicy::kClient;
        // A longer idle timeout allows for the threads competing for the one server.
        request.idleTimeout = 10s;
        if (!client->exchange(request).complete()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  HttpRequest request = newRequest();
  request.url = raw.url("/echo");
  request.cookies = CookiePolicy::kClient;
  const std::string cookies = client->exchange(request).body;
  int count = 0;
  // Each stored cookie has the value 1, so counting "=1" in the echoed line counts cookies; for 20
  // names the count must be 20.
  for (std::size_t at = cookies.find("=1"); at != std::string::npos;
       at = cookies.find("=1", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 20) << cookies;
}

// The client's store is the transport's own, not a stack's: what an exchange over one stack
// received, an exchange over the other sends, in the order the libcurl edition sends it.
TEST(WindowsTransportStacksTest, ShareTheClientCookieStore) {
  RawHttpServer raw(setOrEchoCookies);
  TransportConfig config;
  config.stallLimit = 2s;
  const std::unique_ptr<HttpTransport> client = HttpTransport::create(config);
  // This test is not parameterized; each exchange picks its stack, while all share one client.
  const auto exchange = [&](HttpStack stack, const std::string& path) {
    HttpRequest request;
    request.stack = stack;
    request.cookies = CookiePolicy::kClient;
    request.url = raw.url(path);
    return client->exchange(request).body;
  };
  struct Case {
    const char* name;
    HttpStack stack;
    std::string path;
    std::string sent;
  };
  // The cases depend on running in order. Replacing a keeps it first in the Cookie line, so the
  // last case expects "a=3; b=2".
  const Case cases[] = {
      {"set over WinHTTP", HttpStack::kWinHttp, "/set/a=1", ""},
      {"sent over WinInet", HttpStack::kWinInet, "/show", "a=1"},
      {"set over WinInet", HttpStack::kWinInet, "/set/b=2", ""},
      {"both sent over WinHTTP", HttpStack::kWinHttp, "/show", "a=1; b=2"},
      {"replaced over WinHTTP", HttpStack::kWinHttp, "/set/a=3", ""},
      {"the new value sent over WinInet", HttpStack::kWinInet, "/show", "a=3; b=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(c.stack, c.path), c.sent);
  }
  client->clearCookies();
  EXPECT_EQ(exchange(HttpStack::kWinInet, "/show"), "");
  EXPECT_EQ(exchange(HttpStack::kWinHttp, "/show"), "");
}

TEST_P(WinHttpTransportTest, TalksToAPlainProxyInItsOwnTerms) {
  // The raw server acts as the proxy and answers every request itself, so media.example is never
  // looked up.
  RawHttpServer proxy(RawReply{rawResponse("200 OK", {}, "via proxy")});
  HttpRequest request = newRequest();
  request.url = "http://media.example/v?x=1";
  request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  request.proxyCredentials = Credentials{"pu", "pp"};
  request.serverCredentials = Credentials{"su", "sp"};
  request.proxyHeaderLines = {"X-For-Proxy: 1"};
  request.headerLines = {"X-For-Server: 2"};
  request.userAgent = "Agent/1";
  const HttpResponse response = transport()->exchange(request);
  EXPECT_TRUE(response.complete());
  EXPECT_EQ(response.body, "via proxy");
  // Through a plain proxy, the request line carries the absolute URL, Host comes from that URL,
  // both credential lines are sent, and the proxy's lines come before the server's.
  EXPECT_EQ(headOf(proxy.lastRequest()),
            "GET http://media.example/v?x=1 HTTP/1.1\r\nHost: media.example\r\n"
            "Proxy-Authorization: Basic cHU6cHA=\r\nAuthorization: Basic c3U6c3A=\r\n"
            "User-Agent: Agent/1\r\nX-For-Proxy: 1\r\nX-For-Server: 2\r\n\r\n");
}

TEST_P(WinHttpTransportTest, KeepsClientCookiesThroughAProxy) {
  RawHttpServer proxy([](const std::string& r) {
    // The proxy sees absolute URLs in the request line, so it matches on the full URL of /set.
    if (firstLine(r).starts_with("GET http://media.example/set ")) {
      return RawReply{rawResponse("200 OK", {"Set-Cookie: p=1; Path=/"}, "")};
    }
    return RawReply{rawResponse("200 OK", {}, headerOf(r, "Cookie"))};
  });
  const std::unique_ptr<HttpTransport> client = transport();
  HttpRequest request = newRequest();
  request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  request.cookies = CookiePolicy::kClient;
  request.url = "http://media.example/set";
  EXPECT_TRUE(client->exchange(request).complete());
  request.url = "http://media.example/show";
  EXPECT_EQ(client->exchange(request).body, "p=1");
  client->clearCookies();
  EXPECT_EQ(client->exchange(request).body, "");
}

TEST_P(WinHttpTransportTest, GoesThroughAnAuthenticatingProxy) {
  // Skipped when tinyproxy is not installed.
  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("proxyuser", "proxypass");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "through")});
  struct Case {
    const char* name;
    std::optional<Credentials> credentials;
    long status;
    std::string body;
  };
  const Case cases[] = {
      {"right credentials", Credentials{"proxyuser", "proxypass"}, 200, "through"},
      // tinyproxy answers wrong credentials with 401, missing ones with 407.
      {"wrong credentials", Credentials{"proxyuser", "wrong"}, 401, ""},
      {"none", std::nullopt, 407, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = newRequest();
    // The proxy refuses to go to its own address by number.
    request.url = "http://localhost:" + std::to_string(raw.port()) + "/p";
    request.proxy = proxy.address();
    request.proxyCredentials = c.credentials;
    const HttpResponse response = transport()->exchange(request);
    EXPECT_TRUE(response.complete());
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.body, c.body);
    }
  }
  // Only the case with the right credentials gets through the proxy, so the server sees exactly
  // one request.
  EXPECT_EQ(raw.requests().size(), 1u);
}

// A TLS server of the tests with this certificate, serving the pages the certificate tests ask for.
std::unique_ptr<testing::LoopbackServer> tlsServer(const testing::TestCertificate& certificate) {
  // Each server presents the given certificate and serves /hello.txt and /down.txt.
  auto server = std::make_unique<testing::LoopbackServer>(certificate);
  server->on("GET", "/hello.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello\n", "text/plain");
  });
  // A redirect that leaves https, to a port where nothing listens.
  server->on("GET", "/down.txt", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://127.0.0.1:1/final");
    res.set_content("down", "text/plain");
  });
  return server;
}

TEST_P(WinHttpTransportTest, VerifiesCertificatesAgainstTheExtraAuthority) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  const testing::TestCertificates& certificates = testing::testCertificates();
  const std::string& authority = certificates.authority.certificatePem;
  const auto good = tlsServer(certificates.server);
  const auto expired = tlsServer(certificates.expired);
  const auto self = tlsServer(certificates.selfSigned);
  const auto other = tlsServer(certificates.otherHost);
  // Every server must start; ASSERT stops the test at the first one that fails.
  for (testing::LoopbackServer* server : {good.get(), expired.get(), self.get(), other.get()}) {
    ASSERT_TRUE(server->start());
  }
  RawHttpServer plain(RawReply{rawResponse("200 OK", {}, "plain")});
  struct Case {
    const char* name;
    std::string url;
    bool trustAuthority;
    std::vector<HostRoute> routes;
    HttpFailure failure;
  };
  const auto at = [](const testing::LoopbackServer& server) {
    // The URL names the host localhost; the "trusted authority" case shows the good certificate is
    // accepted for that name.
    return server.url("/hello.txt", "localhost");
  };
  // media.example reaches the server only through config.routes, and the certificate is checked
  // against media.example.
  const std::string routed = "https://media.example/hello.txt";
  const Case cases[] = {
      {"trusted authority", at(*good), true, {}, HttpFailure::kNone},
      {"routed name", routed, true, {good->route("media.example")}, HttpFailure::kNone},
      {"routed name without the authority",
       routed,
       false,
       {good->route("media.example")},
       HttpFailure::kCertificate},
      {"unknown authority", at(*good), false, {}, HttpFailure::kCertificate},
      {"expired", at(*expired), true, {}, HttpFailure::kCertificate},
      {"self-signed", at(*self), true, {}, HttpFailure::kCertificate},
      {"another host's certificate", at(*other), true, {}, HttpFailure::kCertificate},
      {"routed to another host's certificate",
       routed,
       true,
       {other->route("media.example")},
       HttpFailure::kCertificate},
      {"TLS to a plain server",
       "https://127.0.0.1:" + std::to_string(plain.port()) + "/",
       true,
       {},
       HttpFailure::kTls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportConfig config;
    // The test authority is trusted only when the case asks for it.
    if (c.trustAuthority) config.extraAuthority = authority;
    config.routes = c.routes;
    HttpRequest request = newRequest();
    request.url = c.url;
    request.connectTimeout = 5s;
    request.idleTimeout = 5s;
    // A new transport is built for each case because the config changes from case to case.
    const HttpResponse response = transport(config)->exchange(request);
    EXPECT_EQ(response.failure, c.failure);
    if (c.failure == HttpFailure::kNone) {
      EXPECT_EQ(response.status, 200);
      EXPECT_EQ(response.body, "hello\n");
    }
  }
}

TEST_P(WinHttpTransportTest, LeavesHttpsOnlyWhenThePolicyAllows) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  const auto good = tlsServer(testing::testCertificates().server);
  ASSERT_TRUE(good->start());
  const std::string secure = good->url("/hello.txt", "localhost");
  RawHttpServer up(RawReply{rawResponse("302 Found", {"Location: " + secure}, "up")});
  struct Case {
    const char* name;
    std::string url;
    RedirectPolicy policy;
    HttpFailure failure;
    long status;
    std::string body;
    std::string finalUrl;
  };
  const std::string down = good->url("/down.txt", "localhost");
  // kFollowSameOrUp does not follow https down to http, so it returns the 302 with its body
  // "down". kFollow does follow it, to port 1 where nothing listens, so it fails as kConnect with
  // status 0 and that URL as final. A redirect from http up to https is followed.
  const Case cases[] = {
      {"down, not followed", down, RedirectPolicy::kFollowSameOrUp, HttpFailure::kNone, 302, "down",
       down},
      {"down, followed", down, RedirectPolicy::kFollow, HttpFailure::kConnect, 0, "",
       "http://127.0.0.1:1/final"},
      {"up, followed", up.url(), RedirectPolicy::kFollowSameOrUp, HttpFailure::kNone, 200,
       "hello\n", secure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportConfig config;
    config.extraAuthority = testing::testCertificates().authority.certificatePem;
    HttpRequest request = newRequest();
    request.url = c.url;
    request.redirects = c.policy;
    request.connectTimeout = 5s;
    request.idleTimeout = 5s;
    const HttpResponse response = transport(config)->exchange(request);
    EXPECT_EQ(response.failure, c.failure);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.finalUrl, c.finalUrl);
  }
}

}  // namespace
}  // namespace quelvo::platform
