#include "http/inet_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "support/http_fixture.h"
#include "support/printers.h"
#include "support/test_certificates.h"
#include "support/tinyproxy.h"
#include "text/find.h"

namespace quelvo {
namespace {

using testing::DowngradeRedirect;
using testing::HttpTest;
using testing::LoopbackServer;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

TEST(InetAddressParts, SplitTheAddressAsTheFetchDoes) {
  struct Case {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://HOST:8080/A/b?x=1", "host", "host:8080", 8080, "/A/b?x=1"},
      {"https://host", "host", "host", 443, "/"},
      {"host/x", "host", "host", 80, "/x"},
      {"HTTPS://Www.Example.COM/Path?Q=1", "www.example.com", "www.example.com", 443, "/Path?Q=1"},
      {"http://web:abc/", "web", "web:abc", 0, "/"},
      {"http://web:99999/p", "web", "web:99999", 99999, "/p"},
      // The host is looked for from the start of the address, scheme included.
      {"http://t/x", "t", "t", 80, "//t/x"},
      {"see http://v.douyin.com/x/ here", "v.douyin.com", "v.douyin.com", 80, "/x/ here"},
      {"", "", "", 80, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(urlHost(Text(c.url)), Text(c.host));
    EXPECT_EQ(urlHost(Text(c.url), true), Text(c.hostWithPort));
    EXPECT_EQ(urlPort(Text(c.url)), c.port);
    EXPECT_EQ(urlPath(Text(c.url)), Text(c.path));
  }
}

TEST(InetAgent, ComesFromTheUserAgentLineOrIsTheDefault) {
  struct Case {
    const char* headers;
    Text agent;
  };
  const Case cases[] = {
      {"", kInetAgent},
      {"Accept: x", kInetAgent},
      {"User-Agent: X", Text("X")},
      {"user-agent: X", Text("X")},
      {"Accept: a\r\nUser-Agent:  Y z \r\nB: c", Text("Y z")},
      {"X-Note: User-Agent: inside", Text("inside")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(agentFromHeaders(Text(c.headers)), c.agent);
  }
}

class InetFetchTest : public HttpTest {};

TEST_F(InetFetchTest, ResolverCallSendsTheDefaultLinesAndReturnsTheRedirectBody) {
  const std::string page = "<a href=\"https://www.iesdouyin.com/share/video/6812345/?r=1\">";
  RawHttpServer raw(
      RawReply{rawResponse("302 Found", {"Location: https://www.iesdouyin.com/x"}, page)});
  route(raw.route("v.douyin.com"));
  const Text url("http://v.douyin.com/AbC9/");

  const Bytes body = InetFetch(client(), url, true);

  EXPECT_EQ(body, Bytes(page));
  EXPECT_EQ(url, Text("http://v.douyin.com/AbC9/"));
  EXPECT_EQ(raw.lastRequest(),
            "GET /AbC9/ HTTP/1.1\r\n"
            "Host: v.douyin.com\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
            "Accept: */*\r\n"
            "Referer: http://v.douyin.com/AbC9/\r\n"
            "Accept-Language: zh-cn\r\n"
            "\r\n");
  EXPECT_EQ(raw.requests().size(), 1u);
}

TEST_F(InetFetchTest, WritesBackTheComposedHeadersAndTheResponseHeaders) {
  RawHttpServer raw(
      RawReply{rawResponse("200 OK", {"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"}, "ok")});
  RequestOptions options;
  options.headers = Text("x-one: 1\r\nuser-agent: Agent/1");
  options.cookies = Text("c=3");

  const FetchResult optionsResult = InetFetch(client(), Text(raw.url("/p")), options);
  EXPECT_EQ(optionsResult.body, Bytes("ok"));

  EXPECT_EQ(optionsResult.sentHeaders,
            Text("X-One: 1\r\nUser-Agent: Agent/1\r\nAccept: */*\r\nReferer: " + raw.url("/p") +
                 "\r\nAccept-Language: zh-cn\r\nCookie: c=3"));
  EXPECT_EQ(raw.lastRequest(), "GET /p HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) +
                                   "\r\n" + optionsResult.sentHeaders.str() + "\r\n\r\n");
  EXPECT_EQ(optionsResult.responseHeaders,
            Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n"
                 "Content-Length: 2\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(optionsResult.receivedCookies, Text("a=1; b=2; c=3"));
  EXPECT_EQ(optionsResult.cookies, Text("a=1; b=2; c=3"));
}

TEST_F(InetFetchTest, ComposesHeaderTextMethodAndBodyAsAsked) {
  struct Case {
    const char* name;
    RequestOptions options;
    std::string expectedTail;  // after the request line and Host
    std::string requestLine;
  };
  auto with = [](auto change) {
    RequestOptions options;
    change(options);
    return options;
  };
  const std::string url = "http://media.example/q?x=1";
  const std::string defaults =
      "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\nAccept: */*\r\nReferer: " +
      url + "\r\nAccept-Language: zh-cn\r\n";
  const Case cases[] = {
      {"GET sends no body", with([](RequestOptions& o) { o.body = Text("ignored"); }),
       defaults + "\r\n", "GET /q?x=1 HTTP/1.1"},
      {"POST gets a Content-Type and its body", with([](RequestOptions& o) {
         o.method = HttpMethod::kPost;
         o.body = Text("a=1");
       }),
       defaults + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1",
       "POST /q?x=1 HTTP/1.1"},
      {"method 8 is GET", with([](RequestOptions& o) {
         o.method = methodFromIndex(8);
         o.body = Text("ignored");
       }),
       defaults + "\r\n", "GET /q?x=1 HTTP/1.1"},
      {"PUT sends its bytes as they are", with([](RequestOptions& o) {
         o.method = HttpMethod::kPut;
         o.body = Bytes(std::string("b\0y", 3));
       }),
       defaults + "Content-Length: 3\r\n\r\n" + std::string("b\0y", 3), "PUT /q?x=1 HTTP/1.1"},
      {"DELETE with an empty body", with([](RequestOptions& o) { o.method = HttpMethod::kDelete; }),
       defaults + "Content-Length: 0\r\n\r\n", "DELETE /q?x=1 HTTP/1.1"},
      // HEAD expects no body back, but sends one like any method but GET.
      {"HEAD carries its body", with([](RequestOptions& o) {
         o.method = HttpMethod::kHead;
         o.body = Text("h=1");
       }),
       defaults + "Content-Length: 3\r\n\r\nh=1", "HEAD /q?x=1 HTTP/1.1"},
      {"HEAD with an empty body", with([](RequestOptions& o) { o.method = HttpMethod::kHead; }),
       defaults + "Content-Length: 0\r\n\r\n", "HEAD /q?x=1 HTTP/1.1"},
      {"no defaults, only the cookie line", with([](RequestOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text("a=1");
       }),
       "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\nCookie: a=1\r\n\r\n",
       "GET /q?x=1 HTTP/1.1"},
      {"a full cookie line is appended as it is", with([](RequestOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text("Cookie: a=1");
       }),
       "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\nCookie: a=1\r\n\r\n",
       "GET /q?x=1 HTTP/1.1"},
      {"the caller's agent is sent once", with([](RequestOptions& o) {
         o.addDefaultHeaders = false;
         o.normaliseHeaderNames = false;
         o.headers = Text("user-agent: X");
       }),
       "user-agent: X\r\n\r\n", "GET /q?x=1 HTTP/1.1"},
      {"present but empty cookies add no line", with([](RequestOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text();
       }),
       "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n\r\n",
       "GET /q?x=1 HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRoutes();
    RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
    route(raw.route("media.example"));
    (void)InetFetch(client(), Text(url), c.options);
    EXPECT_EQ(raw.lastRequest(), c.requestLine + "\r\nHost: media.example\r\n" + c.expectedTail);
  }
}

TEST_F(InetFetchTest, NoHeaderInjectionThroughValues) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
  RequestOptions options;
  options.addDefaultHeaders = false;
  options.normaliseHeaderNames = false;
  static constexpr char kHeaders[] =
      "X-A: 1\rX-Injected: 2\r\nX-B: 2\nX-Injected: 3\r\nX-C: 3\0X-Injected: 4";
  options.headers = Text(std::string(kHeaders, sizeof kHeaders - 1));
  options.cookies = Text("a=1\r\nX-Injected: 5");
  const FetchResult optionsResult = InetFetch(client(), Text(raw.url()), options);
  const std::string request = raw.lastRequest();
  EXPECT_NE(request.find("\r\nX-A: 1\r\nX-B: 2\r\nX-C: 3\r\nCookie: a=1\r\n\r\n"),
            std::string::npos)
      << request;
  EXPECT_EQ(request.find("X-Injected"), std::string::npos) << request;
}

TEST_F(InetFetchTest, FollowsRedirectsUnlessAskedNotTo) {
  LoopbackServer server;
  server.on("GET", "/start", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/final");
    res.set_content("moved", "text/html");
  });
  server.on("GET", "/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("final page", "text/html");
  });
  ASSERT_TRUE(server.start());
  EXPECT_EQ(InetFetch(client(), Text(server.url("/start")), false), Bytes("final page"));
  EXPECT_EQ(InetFetch(client(), Text(server.url("/start")), true), Bytes("moved"));
}

TEST_F(InetFetchTest, FollowsARedirectFromHttpsToHttp) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  DowngradeRedirect servers("/down", "to http", "/final", "plain final");
  ASSERT_TRUE(servers.start());

  // Unlike the other page fetches, this one lets the stack follow a redirect that leaves https:
  // the plain server's page is the answer, and the redirect's own body is dropped.
  RequestOptions options;
  const FetchResult optionsResult =
      InetFetch(client(), Text(servers.secure.url("/down", "localhost")), options);
  EXPECT_EQ(optionsResult.body, Bytes("plain final"));
  EXPECT_TRUE(optionsResult.responseHeaders.view().starts_with("HTTP/1.1 200 OK\r\n"))
      << optionsResult.responseHeaders.str();
  ASSERT_EQ(servers.secure.requests().size(), 1u);
  EXPECT_EQ(servers.secure.lastRequest().path, "/down");
  ASSERT_EQ(servers.plain.requests().size(), 1u);
  EXPECT_EQ(servers.plain.lastRequest().path, "/final");
}

TEST_F(InetFetchTest, WithoutCookiesTheProcessStoreKeepsThem) {
  LoopbackServer server;
  server.on("GET", "/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=42; Path=/");
    res.set_content("set", "text/plain");
  });
  server.on("GET", "/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  ASSERT_TRUE(server.start());

  // With cookies of its own the caller keeps them: the store neither gets nor gives any.
  RequestOptions ownCookies;
  ownCookies.cookies = Text();
  const FetchResult ownCookiesResult = InetFetch(client(), Text(server.url("/set")), ownCookies);
  EXPECT_EQ(ownCookiesResult.cookies, Text("sid=42"));
  EXPECT_EQ(InetFetch(client(), Text(server.url("/echo")), false), Bytes(""));

  (void)InetFetch(client(), Text(server.url("/set")), false);
  EXPECT_EQ(InetFetch(client(), Text(server.url("/echo")), false), Bytes("sid=42"));
  RequestOptions again;
  again.cookies = Text("other=1");
  const FetchResult againResult = InetFetch(client(), Text(server.url("/echo")), again);
  EXPECT_EQ(againResult.body, Bytes("other=1"));
}

TEST_F(InetFetchTest, CallerCookiesAreMergedAcrossTwoFetchesOfOneRecord) {
  LoopbackServer server;
  server.on("GET", "/one", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "a=9; Path=/");
    res.headers.emplace("Set-Cookie", "c=3");
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.on("GET", "/two", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "b=deleted");
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  ASSERT_TRUE(server.start());
  RequestOptions options;
  options.cookies = Text("a=1; b=2");
  const FetchResult one = InetFetch(client(), Text(server.url("/one")), options);
  EXPECT_EQ(one.body, Bytes("a=1; b=2"));
  EXPECT_EQ(one.receivedCookies, Text("a=9; c=3; b=2"));
  EXPECT_EQ(one.cookies, Text("a=9; c=3; b=2"));

  // The merged cookies go out with the next call.
  options.cookies = one.cookies;
  const FetchResult two = InetFetch(client(), Text(server.url("/two")), options);
  EXPECT_EQ(two.body, Bytes("a=9; c=3; b=2"));
  EXPECT_EQ(two.cookies, Text("a=9; c=3"));
}

TEST_F(InetFetchTest, ReturnsTheWholeHeaderBlockWhateverItsLength) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    lines.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f'));
  }
  lines.push_back("Set-Cookie: late=1; Path=/");
  lines.push_back("Set-Cookie: later=2");
  const std::string reply = rawResponse("200 OK", lines, "body");
  ASSERT_GT(reply.size(), 100000u);
  RawHttpServer raw(RawReply{reply});
  RequestOptions options;
  const FetchResult optionsResult = InetFetch(client(), Text(raw.url()), options);
  EXPECT_EQ(optionsResult.body, Bytes("body"));
  EXPECT_EQ(optionsResult.responseHeaders, Text(reply.substr(0, reply.size() - 4)));
  EXPECT_EQ(optionsResult.receivedCookies, Text("late=1; later=2"));
}

TEST_F(InetFetchTest, FailedRequestsGiveEmptyBytes) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  LoopbackServer selfSigned(testing::testCertificates().selfSigned);
  LoopbackServer expired(testing::testCertificates().expired);
  LoopbackServer otherHost(testing::testCertificates().otherHost);
  LoopbackServer good(testing::testCertificates().server);
  for (LoopbackServer* server : {&selfSigned, &expired, &otherHost, &good}) {
    server->on("GET", "/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    ASSERT_TRUE(server->start());
  }
  struct Case {
    const char* name;
    std::string url;
    Bytes expected;
  };
  const Case cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/",
       Bytes()},
      {"self-signed", selfSigned.url("/", "localhost"), Bytes()},
      {"expired", expired.url("/", "localhost"), Bytes()},
      {"other host", otherHost.url("/", "localhost"), Bytes()},
      {"trusted", good.url("/", "localhost"), Bytes("secret")},
      {"not an address", "http://exa mple.com/", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestOptions options;
    const FetchResult optionsResult = InetFetch(client(), Text(c.url), options);
    EXPECT_EQ(optionsResult.body, c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(optionsResult.responseHeaders, Text());
    }
  }
}

TEST_F(InetFetchTest, TheRoutedHttpsHostIsVerifiedUnderItsOwnName) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  LoopbackServer server(testing::testCertificates().server);
  server.on("GET", "/share/video/1/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("host " + req.get_header_value("Host"), "text/plain");
  });
  ASSERT_TRUE(server.start());
  route(server.route("www.iesdouyin.com"));
  EXPECT_EQ(InetFetch(client(), Text("https://www.iesdouyin.com/share/video/1/"), false),
            Bytes("host www.iesdouyin.com"));
}

TEST_F(InetFetchTest, CutBodiesAndStallsEndWithTheBytesSoFar) {
  struct Case {
    const char* name;
    RawReply reply;
  };
  const Case cases[] = {
      {"closes in the middle",
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst half"}},
      {"1 GB announced, never sent",
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\nfirst half",
                std::chrono::seconds(20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(c.reply);
    RequestOptions options;
    const FetchResult optionsResult = InetFetch(client(), Text(raw.url()), options);
    EXPECT_EQ(optionsResult.body, Bytes("first half"));
    EXPECT_NE(findText(optionsResult.responseHeaders, Text("200 OK")), kNotFound);
  }
}

TEST_F(InetFetchTest, ARedirectLoopIsBounded) {
  RawHttpServer raw(RawReply{rawResponse("302 Found", {"Location: /again"}, "loop")});
  EXPECT_EQ(InetFetch(client(), Text(raw.url("/")), false), Bytes());
  EXPECT_EQ(raw.requests().size(), 11u);
}

TEST_F(InetFetchTest, GoesThroughTheProxy) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("user", "secret");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  LoopbackServer plain;
  LoopbackServer secure(testing::testCertificates().server);
  for (LoopbackServer* server : {&plain, &secure}) {
    server->on("GET", "/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("through", "text/plain");
    });
    ASSERT_TRUE(server->start());
  }
  // The fetch has no proxy credentials of its own; a caller's Proxy-Authorization line reaches
  // a plain proxy with the request.
  RequestOptions withLine;
  withLine.proxy = Text(proxy.address());
  withLine.headers = Text("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=");
  const FetchResult withLineResult =
      InetFetch(client(), Text(plain.url("/page", "localhost")), withLine);
  EXPECT_EQ(withLineResult.body, Bytes("through")) << proxy.log();
  EXPECT_EQ(plain.lastRequest().header("Proxy-Authorization"), "");

  RequestOptions without;
  without.proxy = Text(proxy.address());
  const FetchResult withoutResult =
      InetFetch(client(), Text(plain.url("/page", "localhost")), without);
  EXPECT_NE(findText(withoutResult.responseHeaders, Text(" 407 ")), kNotFound)
      << withoutResult.responseHeaders.str();

  // Through a tunnel the line goes to the server, not to the proxy: the CONNECT is refused.
  RequestOptions tunnel;
  tunnel.proxy = Text(proxy.address());
  tunnel.headers = Text("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=");
  const FetchResult tunnelResult =
      InetFetch(client(), Text(secure.url("/page", "localhost")), tunnel);
  EXPECT_EQ(tunnelResult.body, Bytes());
  EXPECT_EQ(plain.requests().size(), 1u);
}

}  // namespace
}  // namespace quelvo
