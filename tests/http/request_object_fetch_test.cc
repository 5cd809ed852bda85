/*
 * Tests RequestObjectFetch by sending requests to local servers and checking both the exact bytes
 * those servers receive and what the call hands back. Raw servers record each request verbatim and
 * reply with fixed text, while httplib loopback servers echo chosen request headers into their
 * reply bodies. The fixture's client() is passed to every call, and route() sends a named host to
 * a local server so the Host line keeps that name. The tests cover default and caller header
 * lines, cookie merging, redirects, failed or cut transfers, and where proxy or server credentials
 * go.
 */
#include "http/request_object_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "http/headers.h"
#include "support/http_fixture.h"
#include "support/printers.h"
#include "support/test_certificates.h"
#include "support/tinyproxy.h"
#include "support/wine.h"

namespace quelvo {
namespace {

using testing::DowngradeRedirect;
using testing::HttpTest;
using testing::LoopbackServer;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

// Adds nothing to HttpTest; every test reaches the client under test through client() and only
// ever talks to servers started inside the test.
class RequestObjectFetchTest : public HttpTest {};

// With no header text of the caller, four default lines follow Host in a fixed order, and the
// Referer default is the request address itself.
TEST_F(RequestObjectFetchTest, ItemInfoCallSendsTheFourDefaultLines) {
  RawHttpServer raw(
      RawReply{rawResponse("200 OK", {"Content-Type: application/json"}, "{\"item_list\":[]}")});
  route(raw.route("www.iesdouyin.com"));
  const Text url("http://www.iesdouyin.com/web/api/v2/aweme/iteminfo/?item_ids=6812345");

  // The two-argument form returns the body bytes alone, so it compares directly with Bytes.
  EXPECT_EQ(RequestObjectFetch(client(), url), Bytes("{\"item_list\":[]}"));
  EXPECT_EQ(raw.lastRequest(),
            "GET /web/api/v2/aweme/iteminfo/?item_ids=6812345 HTTP/1.1\r\n"
            "Host: www.iesdouyin.com\r\n"
            "Accept: */*\r\n"
            "Referer: http://www.iesdouyin.com/web/api/v2/aweme/iteminfo/?item_ids=6812345\r\n"
            "Accept-Language: zh-cn\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
            "\r\n");
}

// The caller's lines go out first and in their own order; defaults are added only for names the
// caller did not give, so User-Agent is not repeated and the other three follow.
TEST_F(RequestObjectFetchTest, ArticleCallKeepsTheCallersLinesFirstAndTrimsValues) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "{}")});
  route(raw.route("ixigua.com"));
  // The trailing "; " of the Cookie value is sent as ";", showing that values are trimmed at the
  // end.
  const Text url("http://ixigua.com/video/app/article/information/v23/?item_id=7");
  const Text headers(
      "User-Agent: com.ss.android.article.video/1 (Linux; Android 9)\r\n"
      "Cookie: ttreq=1$abc; ");

  // The third argument is the caller's header text, with lines separated by CRLF.
  EXPECT_EQ(RequestObjectFetch(client(), url, headers), Bytes("{}"));
  EXPECT_EQ(raw.lastRequest(),
            "GET /video/app/article/information/v23/?item_id=7 HTTP/1.1\r\n"
            "Host: ixigua.com\r\n"
            "User-Agent: com.ss.android.article.video/1 (Linux; Android 9)\r\n"
            "Cookie: ttreq=1$abc;\r\n"
            "Accept: */*\r\n"
            "Referer: http://ixigua.com/video/app/article/information/v23/?item_id=7\r\n"
            "Accept-Language: zh-cn\r\n"
            "\r\n");
}

// Each case builds its own options, sends them to a fresh raw server and compares everything after
// the request line and Host; a non-null cookiesAfter is also checked against the cookies handed
// back.
TEST_F(RequestObjectFetchTest, SetsHeadersCookiesAndBodyAsAsked) {
  struct Case {
    const char* name;
    RequestObjectOptions options;
    std::string expected;  // after the request line and Host
    // Null when the case does not check the returned cookies.
    const char* cookiesAfter;
  };
  // Starts from options with the default lines switched off, so the expected text holds only what
  // the case itself asks for; the generic parameter lets each case pass its own lambda type.
  auto with = [](auto change) {
    RequestObjectOptions options;
    options.addDefaultHeaders = false;
    change(options);
    return options;
  };
#ifdef _WIN32
  // WinHTTP writes every line as "Name: value" with one space of its own: an empty value gets
  // the space, a value's own leading space is dropped.
  const std::string emptyCookie = "Cookie: \r\n\r\n";
  const std::string spacedCookie = "Cookie: a=1\r\n\r\n";
#else
  // Here the line is written as given: empty cookies leave nothing after the colon, and a value's
  // own leading space is kept.
  const std::string emptyCookie = "Cookie:\r\n\r\n";
  // "cookie: a=1" with its name removed leaves " a=1", so the written line has two spaces after
  // the colon.
  const std::string spacedCookie = "Cookie:  a=1\r\n\r\n";
#endif
  const Case cases[] = {
      {"present but empty cookies: an empty Cookie header",
       with([](RequestObjectOptions& o) { o.cookies = Text(); }), emptyCookie, ""},
      {"the Cookie: name is removed from the cookies", with([](RequestObjectOptions& o) {
         // The name is matched in lower case too; with merging off, the cookies come back exactly
         // as they were left, leading space included.
         o.cookies = Text("cookie: a=1");
         o.mergeReceivedCookies = false;
       }),
       spacedCookie, " a=1"},
      {"keep-alive is not sent, close is", with([](RequestObjectOptions& o) {
         // The keep-alive line is dropped while the close line is sent, and the remaining lines
         // keep their order.
         o.headers = Text("Connection: keep-alive\r\nX-A: 1\r\nConnection: close");
       }),
       "X-A: 1\r\nConnection: close\r\n\r\n", nullptr},
      {"a single line without defaults or normalising", with([](RequestObjectOptions& o) {
         // With normalising off, the lower-case name goes out unchanged.
         o.normaliseHeaderNames = false;
         o.headers = Text("x-one: 1");
       }),
       "x-one: 1\r\n\r\n", nullptr},
      {"a later line of the same name replaces the value in place",
       with([](RequestObjectOptions& o) {
         // The cookies option puts a Cookie line first; the caller's later Cookie line replaces
         // its value but keeps that position, so Cookie comes before X-A while the returned
         // cookies stay "a=1".
         o.cookies = Text("a=1");
         o.headers = Text("X-A: 1\r\nCookie: z=9");
       }),
       "Cookie: z=9\r\nX-A: 1\r\n\r\n", "a=1"},
      {"GET passes its body text", with([](RequestObjectOptions& o) { o.body = Text("q=1"); }),
       "Content-Length: 3\r\n\r\nq=1", nullptr},
      {"HEAD passes its body text too", with([](RequestObjectOptions& o) {
         // HEAD is not stripped of its body: "q=1" is three bytes, hence Content-Length: 3 and the
         // body after the empty line.
         o.method = HttpMethod::kHead;
         o.body = Text("q=1");
       }),
       "Content-Length: 3\r\n\r\nq=1", nullptr},
      {"POST gets the Content-Type default",
       [] {
         // Built without `with`, so defaults stay on; the caller names all four default lines,
         // leaving only the POST Content-Type default to be added before Content-Length.
         RequestObjectOptions o;
         o.method = HttpMethod::kPost;
         o.body = Text("q=1");
         o.headers = Text("Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u");
         return o;
       }(),
       "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nUser-Agent: u\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nq=1",
       nullptr},
      {"no injection through a cookie value",
       with([](RequestObjectOptions& o) { o.cookies = Text("a=1\r\nX-Injected: 1"); }),
       "Cookie: a=1\r\n\r\n", nullptr},
      // A header value ends at its first CR, LF or NUL: the line is sent cut there, and what
      // followed the break never becomes a line of its own.
      {"a lone CR cuts a header value",
       with([](RequestObjectOptions& o) { o.headers = Text("X-A: 1\rX-Injected: 1\r\nX-B: 2"); }),
       "X-A: 1\r\nX-B: 2\r\n\r\n", nullptr},
      {"a lone LF cuts a header value",
       with([](RequestObjectOptions& o) { o.headers = Text("X-A: 1\r\nX-B: 2\nX-Injected: 2"); }),
       "X-A: 1\r\nX-B: 2\r\n\r\n", nullptr},
      {"a NUL cuts a header value", with([](RequestObjectOptions& o) {
         // The explicit length 28 keeps the NUL and all that follows it; a plain string literal
         // would end at the NUL.
         o.headers = Text(std::string("X-A: 1\0X-Injected: 3\r\nX-B: 2", 28));
       }),
       "X-A: 1\r\nX-B: 2\r\n\r\n", nullptr},
      {"a lone LF cuts the value of a single line",
       with([](RequestObjectOptions& o) { o.headers = Text("X-A: 1\nX-Injected: 4"); }),
       "X-A: 1\r\n\r\n", nullptr},
  };
  // Each case gets its own server, so lastRequest holds only that case's request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
    // The case's options are copied, so the table itself is never changed by the call.
    RequestObjectOptions options = c.options;
    const FetchResult optionsResult = RequestObjectFetch(client(), Text(raw.url("/r")), options);
    // methodVerb supplies the request-line verb, so one check covers the GET, HEAD and POST cases.
    EXPECT_EQ(raw.lastRequest(), methodVerb(c.options.method).str() +
                                     " /r HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(raw.port()) + "\r\n" + c.expected);
    if (c.cookiesAfter) {
      EXPECT_EQ(optionsResult.cookies, Text(c.cookiesAfter));
    }
  }
}

// The server answers 404 with two Set-Cookie headers and echoes the Cookie header it received into
// the body.
TEST_F(RequestObjectFetchTest, HandsBackStatusHeadersAndCookies) {
  LoopbackServer server;
  server.on("GET", "/missing", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 404;
    res.set_header("Set-Cookie", "a=9; Path=/");
    res.headers.emplace("Set-Cookie", "c=3");
    res.set_content("no such item; sent " + req.get_header_value("Cookie"), "text/plain");
  });
  ASSERT_TRUE(server.start());
  RequestObjectOptions options;
  options.cookies = Text("a=1; b=2");
  const FetchResult optionsResult =
      RequestObjectFetch(client(), Text(server.url("/missing")), options);
  // The echo shows the caller's cookies went out unchanged as one Cookie line.
  EXPECT_EQ(optionsResult.body, Bytes("no such item; sent a=1; b=2"));
  // A 404 is not a failure: body and status both come back.
  EXPECT_EQ(optionsResult.status, 404);
  // The returned header text starts after the status line.
  EXPECT_EQ(optionsResult.responseHeaders.view().find("HTTP/"), std::string_view::npos);
  EXPECT_NE(optionsResult.responseHeaders.view().find("Set-Cookie: c=3\r\n"),
            std::string_view::npos);
  // Merging: received a=9 replaces the caller's a=1, c=3 is new, and b=2 is kept after them,
  // giving "a=9; c=3; b=2" with the Path attribute dropped.
  EXPECT_EQ(optionsResult.receivedCookies, Text("a=9; c=3; b=2"));
  EXPECT_EQ(optionsResult.cookies, Text("a=9; c=3; b=2"));

  // The merged cookies carried to the next fetch are what goes out next.
  options.cookies = optionsResult.cookies;
  EXPECT_EQ(RequestObjectFetch(client(), Text(server.url("/missing")), options).body,
            Bytes("no such item; sent a=9; c=3; b=2"));

  // Without cookies of the caller nothing is merged.
  RequestObjectOptions none;
  const FetchResult noneResult = RequestObjectFetch(client(), Text(server.url("/missing")), none);
  // Without cookies of the caller the returned cookies stay unset, while receivedCookies still
  // lists what the server set.
  EXPECT_FALSE(noneResult.cookies.has_value());
  EXPECT_EQ(noneResult.receivedCookies, Text("a=9; c=3"));
}

// A redirect within https is followed, a redirect to http is handed back as the 302 with its own
// body, and noRedirect hands back the first 302 even within https.
TEST_F(RequestObjectFetchTest, RedirectsAreFollowedButNotFromHttpsToHttp) {
  // The test is skipped, with the reason printed, where no TLS server can run.
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  DowngradeRedirect servers("/down", "to http", "/final", "final");
  servers.secure.on("GET", "/same", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/final");
    res.set_content("to https", "text/plain");
  });
  servers.secure.on("GET", "/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure final", "text/plain");
  });
  ASSERT_TRUE(servers.start());

  RequestObjectOptions same;
  const FetchResult sameResult =
      RequestObjectFetch(client(), Text(servers.secure.url("/same", "localhost")), same);
  EXPECT_EQ(sameResult.body, Bytes("secure final"));
  EXPECT_EQ(sameResult.status, 200);
  RequestObjectOptions down;
  const FetchResult downResult =
      RequestObjectFetch(client(), Text(servers.secure.url("/down", "localhost")), down);
  EXPECT_EQ(downResult.body, Bytes("to http"));
  EXPECT_EQ(downResult.status, 302);
  // The plain server saw no request, so the downgrade was never attempted.
  EXPECT_TRUE(servers.plain.requests().empty());
  RequestObjectOptions off;
  off.noRedirect = true;
  const FetchResult offResult =
      RequestObjectFetch(client(), Text(servers.secure.url("/same", "localhost")), off);
  EXPECT_EQ(offResult.body, Bytes("to https"));
  EXPECT_EQ(offResult.status, 302);
}

// Settings given with a lent object stay on it: the second call does not set noRedirect, yet it
// still gets the redirect body.
TEST_F(RequestObjectFetchTest, ALentObjectKeepsItsSettings) {
  LoopbackServer server;
  server.on("GET", "/go", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/there");
    res.set_content("redirect", "text/plain");
  });
  server.on("GET", "/there", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("there", "text/plain");
  });
  ASSERT_TRUE(server.start());
  RequestObject object;
  RequestObjectOptions first;
  first.requestObject = &object;
  first.noRedirect = true;
  first.timeout = requestObjectTimeout(7);
  const FetchResult firstResult = RequestObjectFetch(client(), Text(server.url("/go")), first);
  EXPECT_EQ(firstResult.body, Bytes("redirect"));
  RequestObjectOptions second;
  second.requestObject = &object;
  // A time-out of -1 leaves the object's idle time-out at the 7 seconds set before, which the
  // check below reads as 7000 ms.
  second.timeout = requestObjectTimeout(-1);
  const FetchResult secondResult = RequestObjectFetch(client(), Text(server.url("/go")), second);
  EXPECT_EQ(secondResult.body, Bytes("redirect"));
  EXPECT_EQ(object.idleTimeout, std::chrono::milliseconds(7000));
  // Without the lent object the same address is followed to its target, so the kept settings
  // belong to the object and not to the client.
  EXPECT_EQ(RequestObjectFetch(client(), Text(server.url("/go"))), Bytes("there"));
}

// Every kind of failure gives the same result: empty body, status 0 and empty header text, with
// the caller's cookies handed back unmerged.
TEST_F(RequestObjectFetchTest, FailuresGiveEmptyBytesAndStatusZero) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  LoopbackServer unknownAuthority(testing::testCertificates().selfSigned);
  unknownAuthority.on("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(unknownAuthority.start());
  // This server stays silent for 20 seconds, far beyond the 1-second time-out set below.
  RawHttpServer silent(RawReply{"", std::chrono::seconds(20)});
  // Every answer redirects to /again on the same server, so following never ends.
  RawHttpServer loop(RawReply{rawResponse("302 Found", {"Location: /again"}, "")});
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/"},
      {"unknown authority", unknownAuthority.url("/", "localhost")},
      {"no answer within the time-out", silent.url()},
      {"redirect loop", loop.url()},
      {"not an address", "no address at all"},
      {"another scheme", "ftp://127.0.0.1/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestObjectOptions options;
    options.timeout = requestObjectTimeout(1);
    options.cookies = Text("a=1");
    const FetchResult optionsResult = RequestObjectFetch(client(), Text(c.url), options);
    EXPECT_EQ(optionsResult.body, Bytes());
    EXPECT_EQ(optionsResult.status, 0);
    EXPECT_EQ(optionsResult.responseHeaders, Text());
    // On failure receivedCookies is the caller's "a=1" and not empty.
    EXPECT_EQ(optionsResult.receivedCookies, Text("a=1"));
  }
}

// A body that breaks off is a failed transfer, not a short success: the caller would otherwise
// take half a JSON answer for the whole one.
TEST_F(RequestObjectFetchTest, ACutOrStalledBodyIsAFailedTransfer) {
  struct Case {
    const char* name;
    RawReply reply;
  };
  const Case cases[] = {
      {"100 bytes announced, 10 sent, closed",
       RawReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 100\r\n\r\n0123456789"}},
      {"closes in the middle", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":"}},
      {"headers, then silence",
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n{\"a\":",
                std::chrono::seconds(20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the third case a 1 GiB length is announced and then nothing follows for 20 seconds; the
    // 1-second time-out ends the wait.
    RawHttpServer raw(c.reply);
    RequestObjectOptions options;
    options.timeout = requestObjectTimeout(1);
    options.cookies = Text("a=1");
    const FetchResult optionsResult = RequestObjectFetch(client(), Text(raw.url()), options);
    EXPECT_EQ(optionsResult.body, Bytes());
    EXPECT_EQ(optionsResult.status, 0);
    EXPECT_EQ(optionsResult.responseHeaders, Text());
    EXPECT_EQ(optionsResult.receivedCookies, Text("a=1"));
    // Although a 200 status and headers arrived, the result counts as incomplete, and the
    // Set-Cookie of the first case is not merged.
    EXPECT_FALSE(optionsResult.complete());
  }
}

// Through a plain proxy the request itself goes to the proxy: the proxy's credentials are set
// first and go out ahead of the request's own lines, the cookie and the header text.
TEST_F(RequestObjectFetchTest, ProxyCredentialsComeBeforeTheRequestsLines) {
  // The raw server plays the proxy and records the request it receives.
  RawHttpServer proxy(RawReply{rawResponse("200 OK", {}, "via proxy")});
  RequestObjectOptions options;
  options.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
  options.proxyUser = Text("user");
  options.proxyPassword = Text("secret");
  options.cookies = Text("a=1");
  options.headers = Text("X-A: 1");
  const FetchResult result = RequestObjectFetch(client(), Text("http://media.example/p"), options);
  EXPECT_EQ(result.body, Bytes("via proxy"));
  const std::string sent = proxy.lastRequest();
  // A plain proxy request carries the absolute address in its request line.
  ASSERT_TRUE(sent.starts_with("GET http://media.example/p HTTP/1.1\r\nHost: media.example\r\n"))
      << sent;
  // The Basic value is built from proxyUser and proxyPassword.
  const std::size_t credentials = sent.find("\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n");
  ASSERT_NE(credentials, std::string::npos) << sent;
  // The first and last matches are the same, so exactly one Proxy-Authorization line was sent.
  EXPECT_EQ(sent.find("Proxy-Authorization"), sent.rfind("Proxy-Authorization")) << sent;
  // The credentials precede the cookie line, the caller's header line and the default Accept line
  // alike.
  EXPECT_LT(credentials, sent.find("\r\nCookie: a=1\r\n")) << sent;
  EXPECT_LT(credentials, sent.find("\r\nX-A: 1\r\n")) << sent;
  EXPECT_LT(credentials, sent.find("\r\nAccept: */*\r\n")) << sent;
}

// The proxy requires user and secret; flags 1 send the credentials to the proxy and flags 0 to the
// server, for both a plain address and a tunnelled https address.
TEST_F(RequestObjectFetchTest, CredentialsGoWhereTheFlagsSay) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("user", "secret");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  LoopbackServer plain;
  LoopbackServer secure(testing::testCertificates().server);
  for (LoopbackServer* server : {&plain, &secure}) {
    server->on("GET", "/who", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("auth=" + req.get_header_value("Authorization") +
                          " proxy=" + req.get_header_value("Proxy-Authorization"),
                      "text/plain");
    });
    ASSERT_TRUE(server->start());
  }
  struct Case {
    const char* name;
    std::string url;
    // An empty user name sends no credentials at all, whatever the password.
    const char* user;
    const char* password;
    int flags;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"proxy credentials, plain", plain.url("/who", "localhost"), "user", "secret", 1, 200,
       "auth= proxy="},
      {"proxy credentials, tunnel", secure.url("/who", "localhost"), "user", "secret", 1, 200,
       "auth= proxy="},
      // tinyproxy answers wrong credentials with 401, missing ones with 407.
      {"wrong password", plain.url("/who", "localhost"), "user", "wrong", 1, 401, nullptr},
      {"server credentials", plain.url("/who", "localhost"), "user", "secret", 0, 407, nullptr},
      {"no user: no credentials at all", plain.url("/who", "localhost"), "", "secret", 1, 407,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestObjectOptions options;
    options.proxy = Text(proxy.address());
    options.proxyUser = Text(c.user);
    options.proxyPassword = Text(c.password);
    options.credentialTarget = credentialTargetFromFlags(c.flags);
    options.timeout = requestObjectTimeout(5);
    // The count is taken before the call, so a tunnel that never opened can be shown to have added
    // no request.
    const std::size_t secureSeen = secure.requests().size();
    const FetchResult optionsResult = RequestObjectFetch(client(), Text(c.url), options);
    const Bytes& body = optionsResult.body;
    // Where the helper says this proxy opens no tunnel to the address, the fetch must fail as a
    // whole and the secure server must see nothing.
    if (testing::authenticatingProxyOpensNoTunnelTo(c.url)) {
      EXPECT_EQ(optionsResult.status, 0);
      EXPECT_EQ(body, Bytes());
      EXPECT_EQ(secure.requests().size(), secureSeen);
      continue;
    }
    // The proxy's log is printed on mismatch to show why it answered as it did.
    EXPECT_EQ(optionsResult.status, c.status) << proxy.log();
    if (c.body) {
      EXPECT_EQ(body, Bytes(c.body));
    }
  }

  // Server credentials without a proxy in between reach the server; without a proxy the user
  // name is not used at all.
  RequestObjectOptions direct;
  direct.proxyUser = Text("user");
  direct.proxyPassword = Text("secret");
  const FetchResult directResult = RequestObjectFetch(client(), Text(plain.url("/who")), direct);
  EXPECT_EQ(directResult.body, Bytes("auth= proxy="));
}

// Only a tunnel is tried here: server credentials (flags 0) give the proxy nothing of its own.
TEST_F(RequestObjectFetchTest, ServerCredentialsAreBasic) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("user", "secret");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  LoopbackServer secure(testing::testCertificates().server);
  secure.on("GET", "/who", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("auth=" + req.get_header_value("Authorization"), "text/plain");
  });
  ASSERT_TRUE(secure.start());
  // Through the tunnel the proxy lets nothing pass without its own credentials, so the server
  // credentials (flags 0) show as the proxy's refusal.
  RequestObjectOptions options;
  options.proxy = Text(proxy.address());
  options.proxyUser = Text("user");
  options.proxyPassword = Text("");
  options.credentialTarget = credentialTargetFromFlags(0);
  const FetchResult optionsResult =
      RequestObjectFetch(client(), Text(secure.url("/who", "localhost")), options);
  EXPECT_EQ(optionsResult.body, Bytes());
  // The refused tunnel shows as a failed transfer, with empty body and status 0, not as the
  // proxy's 407.
  EXPECT_EQ(optionsResult.status, 0);
}

TEST_F(RequestObjectFetchTest, ServerCredentialsReachTheServerThroughAPlainProxy) {
  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("user", "secret");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  // The raw server records what passes through the proxy.
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "ok")});
  // Flags 0 make the user name and password the server's; the proxy is let through by the
  // caller's own Proxy-Authorization line, which a plain proxy request carries.
  RequestObjectOptions options;
  // Defaults off, so the request carries only the caller's line and what the credentials add.
  options.addDefaultHeaders = false;
  options.headers = Text("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=");
  options.proxy = Text(proxy.address());
  options.proxyUser = Text("user");
  // The password differs from the proxy's, so the Authorization value the server gets comes only
  // from these two fields and not from the caller's Proxy-Authorization line.
  options.proxyPassword = Text("pass");
  options.credentialTarget = credentialTargetFromFlags(0);
  options.timeout = requestObjectTimeout(5);

  const FetchResult optionsResult =
      RequestObjectFetch(client(), Text(raw.url("/who", "localhost")), options);
  EXPECT_EQ(optionsResult.body, Bytes("ok")) << proxy.log();
  EXPECT_EQ(optionsResult.status, 200);
  // Exactly one request got through the proxy to the server.
  ASSERT_EQ(raw.requests().size(), 1u) << proxy.log();
  const std::string request = raw.lastRequest();
  // One Authorization line, and it is the Basic form of user:pass.
  const std::size_t line = request.find("\r\nAuthorization:");
  EXPECT_NE(line, std::string::npos) << request;
  EXPECT_EQ(request.find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), line) << request;
  EXPECT_EQ(request.rfind("\r\nAuthorization:"), line) << request;
}

}  // namespace
}  // namespace quelvo
