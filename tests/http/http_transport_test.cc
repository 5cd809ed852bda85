#include "platform/http_transport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/inet_fetch.h"
#include "support/http_fixture.h"
#include "support/test_certificates.h"
#include "text/find.h"

namespace quelvo {
namespace {

using platform::HttpFailure;
using platform::HttpRequest;
using testing::HttpTest;
using testing::LoopbackServer;
using testing::RawHttpServer;
using testing::RawReply;
using testing::rawResponse;

class HttpTransportTest : public HttpTest {};

TEST_F(HttpTransportTest, SendsOnlyTheLinesItIsGiven) {
  RawHttpServer raw(RawReply{rawResponse("200 OK", {}, "")});
  HttpRequest request;
  request.verb = "POST";
  request.url = raw.url("/p");
  request.headerLines = {"X-Empty:", "no colon here", ": no name", "X-Last: 1"};
  request.body = std::string(2 * 1024 * 1024, 'b');
  const platform::HttpResponse response = client().exchange(request);
  EXPECT_TRUE(response.complete());
  const std::string sent = raw.lastRequest();
#ifdef _WIN32
  // WinHTTP writes every line as "Name: value", so an empty value goes out as "X-Empty: ".
  const std::string emptyLine = "X-Empty: ";
#else
  const std::string emptyLine = "X-Empty:";
#endif
  EXPECT_EQ(sent.substr(0, sent.find("\r\n\r\n") + 4),
            "POST /p HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) + "\r\n" +
                emptyLine + "\r\nX-Last: 1\r\nContent-Length: 2097152\r\n\r\n");
  EXPECT_EQ(sent.size() - sent.find("\r\n\r\n") - 4, 2u * 1024 * 1024);
}

// A HEAD answer announces the length of a body it does not send: with a body of its own the
// request still ends at the answer's header instead of waiting for that body.
TEST_F(HttpTransportTest, AHeadWithABodyEndsAtTheHeader) {
  RawHttpServer raw(
      RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", std::chrono::seconds(20)});
  HttpRequest request;
  request.verb = "HEAD";
  request.url = raw.url("/h");
  request.body = "q=1";
  request.idleTimeout = std::chrono::seconds(10);
  // Waiting for the announced body would end in the idle time-out, incomplete.
  const platform::HttpResponse response = client().exchange(request);
  EXPECT_TRUE(response.complete());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(raw.lastRequest(), "HEAD /h HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) +
                                   "\r\nContent-Length: 3\r\n\r\nq=1");
}

TEST_F(HttpTransportTest, SaysWhereAnExchangeFailed) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  LoopbackServer unknown(testing::testCertificates().selfSigned);
  ASSERT_TRUE(unknown.start());
  RawHttpServer silent(RawReply{"", std::chrono::seconds(20)});
  RawHttpServer stall(
      RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", std::chrono::seconds(20)});
  RawHttpServer cut(RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"});
  RawHttpServer plainText(RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab"});
  LoopbackServer plainServer;
  ASSERT_TRUE(plainServer.start());
  struct Case {
    const char* name;
    std::string url;
    HttpFailure failure;
    bool responded;
  };
  const Case cases[] = {
      {"malformed", "http://a b/", HttpFailure::kAddress, false},
      {"refused", "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/",
       HttpFailure::kConnect, false},
      {"unknown authority", unknown.url("/", "localhost"), HttpFailure::kCertificate, false},
      {"TLS to a plain server", "https://127.0.0.1:" + std::to_string(plainServer.port()) + "/",
       HttpFailure::kTls, false},
      {"silent", silent.url(), HttpFailure::kNoResponse, false},
      {"stall after the header", stall.url(), HttpFailure::kTimeout, true},
      {"cut", cut.url(), HttpFailure::kReceive, true},
      {"whole", plainText.url(), HttpFailure::kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = c.url;
    request.connectTimeout = std::chrono::seconds(1);
    request.idleTimeout = std::chrono::seconds(1);
    const platform::HttpResponse response = client().exchange(request);
    EXPECT_EQ(response.failure, c.failure);
    EXPECT_EQ(response.responded, c.responded);
  }
}

TEST_F(HttpTransportTest, TheClientCookieStoreServesManyThreads) {
  // Eight clients at once on a busy machine: allow them more than the one second of the fixture.
  setStallLimit(std::chrono::seconds(10));
  LoopbackServer server;
  server.on("GET", "/set/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "c" + req.matches[1].str() + "=1; Path=/");
    res.set_content("", "text/plain");
  });
  server.on("GET", "/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  ASSERT_TRUE(server.start());
  HttpClient& shared = client();
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string id = std::to_string(t * 10 + i);
        const FetchResult result =
            InetFetch(shared, Text(server.url("/set/" + id)), RequestOptions());
        if (findText(result.responseHeaders, Text("c" + id + "=1")) == kNotFound) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const Bytes cookies = InetFetch(client(), Text(server.url("/echo")), false);
  int count = 0;
  for (std::size_t at = cookies.view().find("=1"); at != std::string_view::npos;
       at = cookies.view().find("=1", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 40) << cookies.str();
}

}  // namespace
}  // namespace quelvo
