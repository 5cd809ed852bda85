#include "http/win_http_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "http/headers.h"
#include "support/http_fixture.h"
#include "support/printers.h"
#include "support/test_certificates.h"
#include "support/tinyproxy.h"
#include "support/wine.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::DowngradeRedirect;
using testing::HttpTest;
using testing::LoopbackServer;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

const std::string kAndroidAgent =
    "User-Agent: Mozilla/5.0 (Linux; U; Android 8.1.0; zh-cn; Redmi 6 Pro "
    "Build/OPM1.171019.019) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 "
    "Chrome/61.0.3163.128 Mobile Safari/537.36 XiaoMi/MiuiBrowser/9.8.7";
const std::string kDefaultLines =
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Cache-Control: no-cache\r\n";
const std::string kDefaultAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";

class WinHttpFetchTest : public HttpTest {};

TEST_F(WinHttpFetchTest, PlayAddressCallFollowsTheRedirectWithTheCallersAgent) {
  std::string playRequest;
  RawHttpServer raw([&](const std::string& request) {
    if (request.starts_with("GET /aweme/v1/play/")) {
      return RawReply{
          rawResponse("302 Found", {"Location: http://media.example/v.mp4?x=1"}, "redirecting")};
    }
    return RawReply{rawResponse("200 OK", {}, "media page")};
  });
  route(raw.route("www.iesdouyin.com"));
  route(raw.route("media.example"));
  const Text url("http://www.iesdouyin.com/aweme/v1/play/?video_id=v0200&ratio=720p");

  EXPECT_EQ(WinHttpFetch(client(), url, Text(kAndroidAgent)), Text("media page"));
  const std::vector<std::string> requests = raw.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "GET /aweme/v1/play/?video_id=v0200&ratio=720p HTTP/1.1\r\n"
            "Host: www.iesdouyin.com\r\n" +
                kAndroidAgent + "\r\n" + kDefaultLines + "\r\n");
  EXPECT_EQ(requests[1], "GET /v.mp4?x=1 HTTP/1.1\r\nHost: media.example\r\n" + kAndroidAgent +
                             "\r\n" + kDefaultLines + "\r\n");
}

TEST_F(WinHttpFetchTest, ComposesItsHeaderText) {
  struct Case {
    const char* name;
    WinHttpOptions options;
    std::string expected;  // after the request line and Host
  };
  auto with = [](auto change) {
    WinHttpOptions options;
    change(options);
    return options;
  };
  const Case cases[] = {
      {"defaults alone", WinHttpOptions(), kDefaultAgent + kDefaultLines + "\r\n"},
      {"POST gets Content-Type before Cache-Control", with([](WinHttpOptions& o) {
         o.method = HttpMethod::kPost;
         o.body = Text("a=1");
       }),
       kDefaultAgent +
           "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Cache-Control: no-cache\r\nContent-Length: 3\r\n\r\na=1"},
      {"PUT gets none", with([](WinHttpOptions& o) {
         o.method = HttpMethod::kPut;
         o.body = Bytes("xy");
       }),
       kDefaultAgent + kDefaultLines + "Content-Length: 2\r\n\r\nxy"},
      {"user-agent suppresses the default agent, Accept without a space does not",
       with([](WinHttpOptions& o) { o.headers = Text("user-agent: X\r\nAccept:text/html"); }),
#ifdef _WIN32
       // WinHTTP writes every line as "Name: value": the missing space is put in.
       "User-Agent: X\r\nAccept: text/html\r\n" + kDefaultLines + "\r\n"},
#else
       "User-Agent: X\r\nAccept:text/html\r\n" + kDefaultLines + "\r\n"},
#endif
      {"keep-alive goes, close stays", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.normaliseHeaderNames = false;
         o.headers = Text("Connection: keep-alive\r\nAccept: a\r\nConnection: close");
       }),
       "Accept: a\r\nConnection: close\r\n\r\n"},
      {"cookies add a Cookie line", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text("a=1");
       }),
       "Cookie: a=1\r\n\r\n"},
      {"cookies with their own Cookie: go as they are", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text("cOOkie: a=1");
       }),
       "cOOkie: a=1\r\n\r\n"},
      // The cookies end at their first line break, so nothing after it is sent as a header.
      {"a line break ends the cookies", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.cookies = Text("a=1\r\nX-Injected: 1");
       }),
       "Cookie: a=1\r\n\r\n"},
      {"a cookie line of the caller wins", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.headers = Text("cookie: z=9");
         o.cookies = Text("a=1");
       }),
       "Cookie: z=9\r\n\r\n"},
      {"HEAD carries its body", with([](WinHttpOptions& o) {
         o.method = HttpMethod::kHead;
         o.addDefaultHeaders = false;
         o.body = Text("q");
       }),
       "Content-Length: 1\r\n\r\nq"},
      {"method 9 is a GET without body", with([](WinHttpOptions& o) {
         o.method = methodFromIndex(9);
         o.addDefaultHeaders = false;
       }),
       "\r\n"},
      {"GET passes its body text", with([](WinHttpOptions& o) {
         o.addDefaultHeaders = false;
         o.body = Text("q");
       }),
       "Content-Length: 1\r\n\r\nq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
    const FetchResult optionsResult = WinHttpFetch(client(), Text(raw.url("/w")), c.options);
    const std::string verb = methodVerb(c.options.method).str();
    EXPECT_EQ(raw.lastRequest(), verb + " /w HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(raw.port()) + "\r\n" + c.expected);
    EXPECT_EQ(optionsResult.statusText, Text("200 OK"));
  }
}

TEST_F(WinHttpFetchTest, HandsBackStatusLocationCookiesAndBody) {
  RawHttpServer raw([](const std::string& request) {
    if (request.starts_with("GET /empty")) return RawReply{rawResponse("204 No Content", {}, "")};
    return RawReply{rawResponse(
        "302 Found", {"location: /x", "Set-Cookie: a=9; Path=/", "Set-Cookie: c=3"}, "moved here")};
  });
  WinHttpOptions options;
  options.noRedirect = true;
  options.cookies = Text("a=1; b=2");
  const FetchResult optionsResult = WinHttpFetch(client(), Text(raw.url("/r")), options);
  EXPECT_EQ(optionsResult.page, Text("moved here"));
  EXPECT_EQ(optionsResult.statusText, Text("302 Found"));
  EXPECT_EQ(optionsResult.location, Text("/x"));
  EXPECT_EQ(optionsResult.body, Bytes("moved here"));
  EXPECT_EQ(optionsResult.receivedCookies, Text("a=9; c=3; b=2"));
  EXPECT_EQ(optionsResult.cookies, Text("a=9; c=3; b=2"));
  EXPECT_TRUE(
      optionsResult.responseHeaders.view().starts_with("HTTP/1.1 302 Found\r\nlocation: /x\r\n"));

  // The merged cookies go out with the next call.
  options.cookies = optionsResult.cookies;
  (void)WinHttpFetch(client(), Text(raw.url("/r")), options);
  EXPECT_NE(raw.lastRequest().find("\r\nCookie: a=9; c=3; b=2\r\n"), std::string::npos);

  WinHttpOptions empty;
  const FetchResult emptyResult = WinHttpFetch(client(), Text(raw.url("/empty")), empty);
  EXPECT_EQ(emptyResult.page, Text());
  EXPECT_EQ(emptyResult.statusText, Text("204 No Content"));
}

TEST_F(WinHttpFetchTest, AnAddressWithAQueryButNoPathAsksForTheRoot) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "root")});
  WinHttpOptions options;
  options.addDefaultHeaders = false;
  EXPECT_EQ(WinHttpFetch(client(), Text("http://127.0.0.1:" + std::to_string(raw.port()) + "?q=1"),
                         options)
                .page,
            Text("root"));
  EXPECT_TRUE(raw.lastRequest().starts_with("GET / HTTP/1.1\r\n")) << raw.lastRequest();
  (void)WinHttpFetch(client(), Text(raw.url("/?q=1")), options);
  EXPECT_TRUE(raw.lastRequest().starts_with("GET /?q=1 HTTP/1.1\r\n")) << raw.lastRequest();
}

TEST_F(WinHttpFetchTest, DoesNotFollowARedirectFromHttpsToHttp) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  DowngradeRedirect servers("/down", "redirect body", "/final", "plain final");
  servers.secure.on("GET", "/same", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/final");
  });
  servers.secure.on("GET", "/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure final", "text/html");
  });
  ASSERT_TRUE(servers.start());
  route(servers.secure.route("www.iesdouyin.com"));

  WinHttpOptions down;
  const FetchResult downResult =
      WinHttpFetch(client(), Text("https://www.iesdouyin.com/down"), down);
  EXPECT_EQ(downResult.page, Text("redirect body"));
  EXPECT_EQ(downResult.location, Text(servers.plain.url("/final")));
  EXPECT_EQ(downResult.statusText, Text("302 Found"));
  EXPECT_TRUE(servers.plain.requests().empty());

  WinHttpOptions same;
  const FetchResult sameResult =
      WinHttpFetch(client(), Text("https://www.iesdouyin.com/same"), same);
  EXPECT_EQ(sameResult.page, Text("secure final"));
  EXPECT_EQ(sameResult.statusText, Text("200 OK"));
}

TEST_F(WinHttpFetchTest, DecodesAPageThatDeclaresAnotherCharset) {
  const Text chinese("\xD6\xD0\xCE\xC4");  // the two characters in GBK
  struct Case {
    const char* name;
    std::string page;
    Text expected;
  };
  const std::string filler(1100, ' ');
  const Case cases[] = {
      {"utf-8, quoted", "<meta charset=\"utf-8\">\xE4\xB8\xAD\xE6\x96\x87",
       Text("<meta charset=\"utf-8\">") + chinese},
      {"utf-8, unquoted, within http-equiv",
       "<html><META http-equiv=Content-Type content=\"text/html; charset=utf-8\">\xE4\xB8\xAD",
       Text("<html><META http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
            "\xD6\xD0")},
      {"big5", "<meta charset='big5'>\xA4\xA4\xA4\xE5", Text("<meta charset='big5'>") + chinese},
      {"shift_jis", "<meta charset=shift_jis>\x92\x86\x95\xB6",
       Text("<meta charset=shift_jis>") + chinese},
      {"gbk comes back byte for byte", "<meta charset=gbk>\xD6\xD0\xCE\xC4",
       Text("<meta charset=gbk>") + chinese},
      {"GB2312 goes through the converter", "<meta charset=GB2312>\xD6\xD0\xCE\xC4",
       Text("<meta charset=GB2312>") + chinese},
      {"an unknown charset leaves the page", "<meta charset=x-no-such>\xE4\xB8\xAD",
       Text("<meta charset=x-no-such>\xE4\xB8\xAD")},
      {"a declaration after 1024 bytes is not seen", filler + "<meta charset=utf-8>\xE4\xB8\xAD",
       Text(filler + "<meta charset=utf-8>\xE4\xB8\xAD")},
      {"the page text ends at a zero byte", std::string("plain\0rest", 10), Text("plain")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(RawReply{rawResponse("200 OK", {}, c.page)});
    WinHttpOptions options;
    const FetchResult optionsResult = WinHttpFetch(client(), Text(raw.url()), options);
    EXPECT_EQ(optionsResult.page, c.expected);
    EXPECT_EQ(optionsResult.body, Bytes(c.page));
  }
}

TEST_F(WinHttpFetchTest, EachFailingStepHasItsText) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  LoopbackServer selfSigned(testing::testCertificates().selfSigned);
  LoopbackServer expired(testing::testCertificates().expired);
  LoopbackServer otherHost(testing::testCertificates().otherHost);
  for (LoopbackServer* server : {&selfSigned, &expired, &otherHost}) {
    server->on("GET", "/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    ASSERT_TRUE(server->start());
  }
  RawHttpServer silent(RawReply{"", std::chrono::seconds(20)});
  RawHttpServer loop(RawReply{rawResponse("302 Found", {"Location: /again"}, "")});
  RawHttpServer garbage(RawReply{"this is not HTTP\r\n\r\n"});
  RawHttpServer neverAsked(RawReply{rawResponse("200 OK", {}, "")});
  struct Case {
    const char* name;
    std::string url;
    std::string headers;
    Text status;
  };
  const Case cases[] = {
      {"no scheme", "www.iesdouyin.com/x", "", kFail701},
      {"another scheme", "ftp://127.0.0.1/x", "", kFail701},
      {"a space in the host", "http://exa mple/", "", kFail701},
      {"closed port", "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/", "",
       kFail711},
      {"self-signed", selfSigned.url("/", "localhost"), "", kFailCertificate},
      {"expired", expired.url("/", "localhost"), "", kFailCertificate},
      {"another host's certificate", otherHost.url("/", "localhost"), "", kFailCertificate},
      {"no answer within the time-out", silent.url(), "", kFail712},
      {"not an HTTP answer", garbage.url(), "", kFail712},
      {"redirect loop", loop.url(), "", kFail712},
      {"a lone CR in a header line", neverAsked.url(), "X-A: 1\rX-B: 2", kFail710},
      {"a lone LF in a header line", neverAsked.url(), "X-A: 1\nX-B: 2", kFail710},
      {"a NUL in a header line", neverAsked.url(), std::string("X-A: 1\0X-B: 2", 13), kFail710},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinHttpOptions options;
    options.timeout = winHttpTimeout(1);
    options.headers = Text(c.headers);
    const FetchResult optionsResult = WinHttpFetch(client(), Text(c.url), options);
    EXPECT_EQ(optionsResult.page, Text());
    EXPECT_EQ(optionsResult.statusText, c.status) << optionsResult.statusText.str();
    EXPECT_EQ(optionsResult.location, Text());
    EXPECT_EQ(optionsResult.responseHeaders, Text());
  }
  EXPECT_TRUE(neverAsked.requests().empty()) << "a refused header text must not be sent";
}

TEST_F(WinHttpFetchTest, ACutOrStalledBodyIsProcessedAsFarAsItCame) {
  struct Case {
    const char* name;
    RawReply reply;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  const Case cases[] = {
      {"closes in the middle",
       RawReply{head + "Content-Length: 500\r\n\r\n<meta charset=utf-8>\xE4\xB8\xAD"}},
      {"headers, then silence",
       RawReply{head + "Content-Length: 1073741824\r\n\r\n<meta charset=utf-8>\xE4\xB8\xAD",
                std::chrono::seconds(20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(c.reply);
    WinHttpOptions options;
    options.timeout = winHttpTimeout(1);
    const FetchResult optionsResult = WinHttpFetch(client(), Text(raw.url()), options);
    EXPECT_EQ(optionsResult.page, Text("<meta charset=utf-8>\xD6\xD0"));
    EXPECT_EQ(optionsResult.statusText, Text("200 OK"));
    EXPECT_EQ(optionsResult.body, Bytes("<meta charset=utf-8>\xE4\xB8\xAD"));
  }
}

TEST_F(WinHttpFetchTest, LetsTheInstallingThreadHandleItsEvents) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {"X-A: 1", "X-B: 2"}, "<p>page</p>")});
  int pumped = 0;
  setEventPump([&pumped] { ++pumped; });
  WinHttpOptions options;
  const FetchResult optionsResult = WinHttpFetch(client(), Text(raw.url()), options);
  EXPECT_EQ(optionsResult.page, Text("<p>page</p>"));
  // Six header lines (status, X-A, X-B, Content-Length, Connection and the empty line), the
  // charset step and the close.
  EXPECT_EQ(pumped, 8);

  // Another thread's fetch never runs the window's pump.
  std::thread worker([&] {
    WinHttpOptions onWorker;
    (void)WinHttpFetch(client(), Text(raw.url()), onWorker);
  });
  worker.join();
  EXPECT_EQ(pumped, 8);

  // The pump may start a fetch of its own: it runs outside any lock.
  int nested = 0;
  setEventPump([&] {
    if (nested++ == 0) (void)WinHttpFetch(client(), Text(raw.url()), Text());
  });
  (void)WinHttpFetch(client(), Text(raw.url()), Text());
  EXPECT_GT(nested, 8);
}

TEST_F(WinHttpFetchTest, SendsServerAndProxyCredentials) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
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
  WinHttpOptions server;
  server.serverUser = Text("user");
  server.serverPassword = Text("pass");
  const FetchResult serverResult = WinHttpFetch(client(), Text(plain.url("/who")), server);
  EXPECT_EQ(serverResult.page, Text("auth=Basic dXNlcjpwYXNz proxy="));
  WinHttpOptions halfOnly;
  halfOnly.serverUser = Text("user");
  const FetchResult halfOnlyResult = WinHttpFetch(client(), Text(plain.url("/who")), halfOnly);
  EXPECT_EQ(halfOnlyResult.page, Text("auth= proxy="));

  if (!testing::TinyProxy::installed()) GTEST_SKIP() << testing::TinyProxy::kMissing;
  testing::TinyProxy proxy("user", "secret");
  ASSERT_TRUE(proxy.running()) << proxy.log();
  struct Case {
    const char* name;
    std::string url;
    const char* password;
    const char* statusPrefix;
  };
  const Case cases[] = {
      {"plain", plain.url("/who", "localhost"), "secret", "200"},
      {"tunnel", secure.url("/who", "localhost"), "secret", "200"},
      {"no password: no credentials", plain.url("/who", "localhost"), "", "407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinHttpOptions options;
    options.proxy = Text(proxy.address());
    options.proxyUser = Text("user");
    options.proxyPassword = Text(c.password);
    options.timeout = winHttpTimeout(5);
    const std::size_t secureSeen = secure.requests().size();
    const FetchResult optionsResult = WinHttpFetch(client(), Text(c.url), options);
    const Text& page = optionsResult.page;
    if (testing::authenticatingProxyOpensNoTunnelTo(c.url)) {
      EXPECT_FALSE(optionsResult.statusText.view().starts_with("200"));
      EXPECT_EQ(page, Text());
      EXPECT_EQ(secure.requests().size(), secureSeen);
      continue;
    }
    EXPECT_TRUE(optionsResult.statusText.view().starts_with(c.statusPrefix))
        << optionsResult.statusText.str() << "\n"
        << proxy.log();
    if (std::string_view(c.statusPrefix) == "200") {
      EXPECT_EQ(page, Text("auth= proxy="));
    }
  }
}

}  // namespace
}  // namespace quelvo
