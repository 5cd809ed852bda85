#include "http/http_read_file.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "support/http_fixture.h"
#include "support/printers.h"
#include "support/test_certificates.h"

namespace quelvo {
namespace {

using testing::DowngradeRedirect;
using testing::HttpTest;
using testing::LoopbackServer;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

class HttpReadFileTest : public HttpTest {};

TEST_F(HttpReadFileTest, SendsAnHttp10GetWithItsAgentAndAcceptOnly) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {"Content-Type: video/mp4"}, "MP4DATA")});
  route(raw.route("media.example"));
  EXPECT_EQ(httpReadFile(client(), Text("http://media.example/v/clip.mp4?sig=A1#t=30")),
            Bytes("MP4DATA"));
  EXPECT_EQ(raw.lastRequest(),
            "GET /v/clip.mp4?sig=A1 HTTP/1.0\r\n"
            "Host: media.example\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
            "Accept: */*\r\n"
            "\r\n");
}

TEST_F(HttpReadFileTest, UsesTheCredentialsOfTheAddress) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "ok")});
  route(raw.route("media.example"));
  EXPECT_EQ(httpReadFile(client(), Text("http://user:pass@media.example/a")), Bytes("ok"));
  EXPECT_EQ(raw.lastRequest(),
            "GET /a HTTP/1.0\r\n"
            "Host: media.example\r\n"
            "Authorization: Basic dXNlcjpwYXNz\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
            "Accept: */*\r\n"
            "\r\n");
}

TEST_F(HttpReadFileTest, StreamsTheFinalBodyOfTheRedirects) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  const std::string media(3 * 1024 * 1024 + 17, 'm');
  LoopbackServer server(testing::testCertificates().server);
  server.on("GET", "/play", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://media.example/file.mp4");
    res.set_content("redirect body, never delivered", "text/html");
  });
  server.on("GET", "/file.mp4", [&media](const httplib::Request&, httplib::Response& res) {
    res.set_content(media, "video/mp4");
  });
  ASSERT_TRUE(server.start());
  route(server.route("www.iesdouyin.com"));
  route(server.route("media.example"));

  std::string received;
  int pieces = 0;
  const FetchResult result =
      httpReadFile(client(), Text("https://www.iesdouyin.com/play"), [&](std::string_view piece) {
        received.append(piece);
        ++pieces;
        return true;
      });
  EXPECT_TRUE(result.responded);
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(result.size, media.size());
  EXPECT_TRUE(received == media);
  EXPECT_GT(pieces, 1);
}

TEST_F(HttpReadFileTest, FollowsARedirectFromHttpsToHttp) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  DowngradeRedirect servers("/play", "redirect body, never delivered", "/file.mp4", "MP4DATA");
  ASSERT_TRUE(servers.start());

  // Media links may hand over to a plain http host: the redirect is followed, and the plain
  // server gets the same HTTP/1.0 request with the fetch's own agent.
  std::string received;
  const FetchResult result = httpReadFile(client(), Text(servers.secure.url("/play", "localhost")),
                                          [&](std::string_view piece) {
                                            received.append(piece);
                                            return true;
                                          });
  EXPECT_TRUE(result.responded);
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(result.size, 7u);
  EXPECT_EQ(received, "MP4DATA");
  ASSERT_EQ(servers.secure.requests().size(), 1u);
  EXPECT_EQ(servers.secure.lastRequest().path, "/play");
  ASSERT_EQ(servers.plain.requests().size(), 1u);
  const testing::RecordedRequest hop = servers.plain.lastRequest();
  EXPECT_EQ(hop.path, "/file.mp4");
  EXPECT_EQ(hop.version, "HTTP/1.0");
  EXPECT_EQ(hop.header("User-Agent"), kReadFileAgent.str());
}

TEST_F(HttpReadFileTest, ReportsStatusAndCompleteness) {
  struct Case {
    const char* name;
    RawReply reply;
    bool started;
    long status;
    bool complete;
    std::string body;
  };
  const Case cases[] = {
      {"an error page is delivered like any body",
       RawReply{rawResponse("404 Not Found", {}, "not here")}, true, 404, true, "not here"},
      {"no length: the body ends with the connection",
       RawReply{"HTTP/1.0 200 OK\r\n\r\nuntil close"}, true, 200, true, "until close"},
      {"closes in the middle", RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst"},
       true, 200, false, "first"},
      {"1 GB announced, never sent",
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\nfirst",
                std::chrono::seconds(20)},
       true, 200, false, "first"},
      {"no answer", RawReply{"", std::chrono::seconds(20)}, false, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer raw(c.reply);
    std::string body;
    const FetchResult result =
        httpReadFile(client(), Text(raw.url("/m")), [&](std::string_view piece) {
          body.append(piece);
          return true;
        });
    EXPECT_EQ(result.responded, c.started);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.complete(), c.complete);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(httpReadFile(client(), Text(raw.url("/m"))), Bytes(c.body));
  }
}

TEST_F(HttpReadFileTest, ASinkThatRefusesStopsTheTransfer) {
  LoopbackServer server;
  server.on("GET", "/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4 * 1024 * 1024, 'b'), "video/mp4");
  });
  ASSERT_TRUE(server.start());
  int calls = 0;
  const FetchResult result =
      httpReadFile(client(), Text(server.url("/big")), [&](std::string_view) {
        ++calls;
        return false;
      });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(result.responded);
  EXPECT_FALSE(result.complete());
}

TEST_F(HttpReadFileTest, BadAddressesMakeNoRequest) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "x")});
  route(raw.route("media.example"));
  LoopbackServer unknownAuthority(testing::testCertificates().selfSigned);
  unknownAuthority.on("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(unknownAuthority.start());
  const char* addresses[] = {"",
                             "#http://media.example/",
                             "media.example/x",
                             "ftp://media.example/x",
                             "http://media example/",
                             "http://"};
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    bool called = false;
    const FetchResult result = httpReadFile(client(), Text(address), [&](std::string_view) {
      called = true;
      return true;
    });
    EXPECT_FALSE(result.responded);
    EXPECT_FALSE(called);
    EXPECT_EQ(httpReadFile(client(), Text(address)), Bytes());
  }
  EXPECT_TRUE(raw.requests().empty());

  const FetchResult refused = httpReadFile(client(), Text(unknownAuthority.url("/", "localhost")),
                                           [](std::string_view) { return true; });
  EXPECT_FALSE(refused.responded);
  EXPECT_EQ(httpReadFile(client(), Text(unknownAuthority.url("/", "localhost"))), Bytes());
}

}  // namespace
}  // namespace quelvo
