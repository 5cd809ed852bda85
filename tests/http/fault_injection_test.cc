// Fault injection against the four fetches, with a loopback server that misbehaves on purpose
// (support/misbehaving_server.h): it never reads or never answers, stalls in the header or
// after it, cuts a chunked or a fixed-length body, announces a length the body does not have,
// sends 10,000 Set-Cookie lines or a header that never ends, redirects to itself forever, sends
// gzip that nobody asked for, streams a body without end, or shows an expired, self-signed or
// other host's certificate.
//
// What the faults prove, for InetFetch, RequestObjectFetch, WinHttpFetch and httpReadFile:
// - every fault ends the call within its time-out or stall limit (the elapsed time is checked
//   only as a generous upper bound, to catch a hang), with the failure value of that fetch:
//   empty bytes; empty bytes and status 0; the numbered failure text; responded or complete
//   false;
// - a body cut short comes back as far as it came (RequestObjectFetch alone counts it a failed
//   transfer and hands back nothing), and bytes beyond an announced length are taken neither as
//   body nor as the response to a following request;
// - an unasked Content-Encoding is not decoded: the bytes come back as the server sent them;
// - a flood of Set-Cookie lines is read whole and the cookies sent back later stay bounded;
// - a redirect loop and an endless header are given up, and a body without end streams through
//   the media fetch without the process's memory growing with it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/http_read_file.h"
#include "http/inet_fetch.h"
#include "http/request_object_fetch.h"
#include "http/win_http_fetch.h"
#include "support/http_fixture.h"
#include "support/misbehaving_server.h"
#include "support/printers.h"
#include "text/literals.h"
#include "text/split.h"

namespace quelvo {
namespace {

using testing::HttpTest;
using testing::kFaultBody;
using testing::kNextBody;
using testing::kSetCookieCount;
using testing::MisbehavingServer;
using testing::Misbehaviour;
using Clock = std::chrono::steady_clock;

// The stall limit of the fetches that take theirs from the transport (InetFetch, httpReadFile);
// the other two get their shortest time-out, one second.
constexpr std::chrono::milliseconds kStallLimit{500};
// Far above any time-out here: a call that takes longer has hung.
constexpr std::chrono::seconds kHangLimit{10};
// The header that kEndlessHeader sends before it stalls: far more than any client should take.
constexpr std::uint64_t kEndlessHeaderLimit = std::uint64_t{16} << 20;

const std::string kGzipBody = testing::gzipStored(kFaultBody);

class FaultInjectionTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    setStallLimit(kStallLimit);
  }

  // Starts the server for one case; the stream limit only matters to the endless header.
  static std::unique_ptr<MisbehavingServer> serve(Misbehaviour how) {
    return std::make_unique<MisbehavingServer>(how, kEndlessHeaderLimit);
  }
};

template <typename Call>
Clock::duration timed(Call&& call) {
  const Clock::time_point start = Clock::now();
  call();
  return Clock::now() - start;
}

int countItems(const Text& cookies) {
  return cookies.empty() ? 0 : static_cast<int>(splitText(cookies, Text("; ")).size());
}

bool askedFor(const std::vector<std::string>& requests, std::string_view path) {
  for (const std::string& head : requests) {
    if (head.starts_with("GET " + std::string(path) + " ")) return true;
  }
  return false;
}

// What every case checks besides its fetch's own outputs: the call ended in time, a redirect
// loop was cut after ten redirects, and the second response behind a short length was never
// taken for the answer to "/next" (which was asked for in a request of its own).
void expectBounded(const MisbehavingServer& server, Misbehaviour how, Clock::duration elapsed) {
  EXPECT_LT(elapsed, kHangLimit);
  if (how == Misbehaviour::kRedirectsToItself) {
    EXPECT_LE(server.requests().size(), 11u);
  }
  if (how == Misbehaviour::kShortRedirect) {
    EXPECT_TRUE(askedFor(server.requests(), "/next"));
  }
}

TEST_F(FaultInjectionTest, InetFetchGivesEmptyBytesOrTheBodySoFar) {
  struct Case {
    const char* name;
    Misbehaviour how;
    std::string body;
    bool responded;
  };
  const Case cases[] = {
      {"never reads", Misbehaviour::kNeverReads, "", false},
      {"never answers", Misbehaviour::kNeverAnswers, "", false},
      {"half a header, then silence", Misbehaviour::kHalfHeaderThenStalls, "", false},
      {"a header, then silence", Misbehaviour::kHeaderThenStalls, "", true},
      {"chunk cut half way", Misbehaviour::kChunkCutHalfWay, std::string(kFaultBody), true},
      {"length beyond the body", Misbehaviour::kLengthBeyondBody, std::string(kFaultBody), true},
      {"length short of the body", Misbehaviour::kLengthShortOfBody, std::string(kFaultBody), true},
      {"short length on a redirect", Misbehaviour::kShortRedirect, std::string(kNextBody), true},
      {"10,000 Set-Cookie lines", Misbehaviour::kManySetCookies, std::string(kFaultBody), true},
      {"redirects to itself", Misbehaviour::kRedirectsToItself, "", false},
      {"gzip unasked", Misbehaviour::kGzipUnasked, kGzipBody, true},
      {"a header without end", Misbehaviour::kEndlessHeader, "", false},
      {"expired certificate", Misbehaviour::kExpiredCertificate, "", false},
      {"self-signed certificate", Misbehaviour::kSelfSignedCertificate, "", false},
      {"another host's certificate", Misbehaviour::kOtherHostCertificate, "", false},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    const auto server = serve(c.how);
    ASSERT_TRUE(server->listening());
    FetchResult result;
    const auto elapsed =
        timed([&] { result = InetFetch(client(), Text(server->url("/page")), RequestOptions()); });
    expectBounded(*server, c.how, elapsed);
    EXPECT_EQ(result.body, Bytes(c.body));
    EXPECT_EQ(result.responseHeaders.view().starts_with("HTTP/1.1 "), c.responded)
        << result.responseHeaders.view().substr(0, 200);
  }
}

TEST_F(FaultInjectionTest, RequestObjectFetchGivesEmptyBytesAndStatusZeroForAFailedTransfer) {
  struct Case {
    const char* name;
    Misbehaviour how;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"never reads", Misbehaviour::kNeverReads, "", 0},
      {"never answers", Misbehaviour::kNeverAnswers, "", 0},
      {"half a header, then silence", Misbehaviour::kHalfHeaderThenStalls, "", 0},
      // A body that breaks off is a failed transfer: nothing of it is handed back.
      {"a header, then silence", Misbehaviour::kHeaderThenStalls, "", 0},
      {"chunk cut half way", Misbehaviour::kChunkCutHalfWay, "", 0},
      {"length beyond the body", Misbehaviour::kLengthBeyondBody, "", 0},
      {"length short of the body", Misbehaviour::kLengthShortOfBody, std::string(kFaultBody), 200},
      {"short length on a redirect", Misbehaviour::kShortRedirect, std::string(kNextBody), 200},
      {"10,000 Set-Cookie lines", Misbehaviour::kManySetCookies, std::string(kFaultBody), 200},
      {"redirects to itself", Misbehaviour::kRedirectsToItself, "", 0},
      {"gzip unasked", Misbehaviour::kGzipUnasked, kGzipBody, 200},
      {"a header without end", Misbehaviour::kEndlessHeader, "", 0},
      {"expired certificate", Misbehaviour::kExpiredCertificate, "", 0},
      {"self-signed certificate", Misbehaviour::kSelfSignedCertificate, "", 0},
      {"another host's certificate", Misbehaviour::kOtherHostCertificate, "", 0},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    const auto server = serve(c.how);
    ASSERT_TRUE(server->listening());
    RequestObjectOptions options;
    options.timeout = requestObjectTimeout(1);
    FetchResult result;
    const auto elapsed =
        timed([&] { result = RequestObjectFetch(client(), Text(server->url("/page")), options); });
    expectBounded(*server, c.how, elapsed);
    EXPECT_EQ(result.body, Bytes(c.body));
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(result.responseHeaders, Text());
    }
  }
}

TEST_F(FaultInjectionTest, WinHttpFetchNamesTheFailingStep) {
  const Text ok("200 OK");
  struct Case {
    const char* name;
    Misbehaviour how;
    Text statusText;
    std::string body;
  };
  const Case cases[] = {
      {"never reads", Misbehaviour::kNeverReads, kFail712, ""},
      {"never answers", Misbehaviour::kNeverAnswers, kFail712, ""},
      {"half a header, then silence", Misbehaviour::kHalfHeaderThenStalls, kFail712, ""},
      // A read that fails after the header: the header's status replaces the 713 text.
      {"a header, then silence", Misbehaviour::kHeaderThenStalls, ok, ""},
      {"chunk cut half way", Misbehaviour::kChunkCutHalfWay, ok, std::string(kFaultBody)},
      {"length beyond the body", Misbehaviour::kLengthBeyondBody, ok, std::string(kFaultBody)},
      {"length short of the body", Misbehaviour::kLengthShortOfBody, ok, std::string(kFaultBody)},
      {"short length on a redirect", Misbehaviour::kShortRedirect, ok, std::string(kNextBody)},
      {"10,000 Set-Cookie lines", Misbehaviour::kManySetCookies, ok, std::string(kFaultBody)},
      {"redirects to itself", Misbehaviour::kRedirectsToItself, kFail712, ""},
      {"gzip unasked", Misbehaviour::kGzipUnasked, ok, kGzipBody},
      {"a header without end", Misbehaviour::kEndlessHeader, kFail712, ""},
      {"expired certificate", Misbehaviour::kExpiredCertificate, kFailCertificate, ""},
      {"self-signed certificate", Misbehaviour::kSelfSignedCertificate, kFailCertificate, ""},
      {"another host's certificate", Misbehaviour::kOtherHostCertificate, kFailCertificate, ""},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    const auto server = serve(c.how);
    ASSERT_TRUE(server->listening());
    WinHttpOptions options;
    options.timeout = winHttpTimeout(1);
    FetchResult result;
    const auto elapsed =
        timed([&] { result = WinHttpFetch(client(), Text(server->url("/page")), options); });
    expectBounded(*server, c.how, elapsed);
    EXPECT_EQ(result.statusText, c.statusText) << result.statusText.str();
    EXPECT_EQ(result.body, Bytes(c.body));
    // The page text is the body up to its first zero byte (gzip has one in its header).
    EXPECT_EQ(result.page, Text(c.body.substr(0, c.body.find('\0'))));
  }
}

TEST_F(FaultInjectionTest, HttpReadFileReportsItNeverStartedOrNeverCompleted) {
  struct Case {
    const char* name;
    Misbehaviour how;
    bool started;
    bool complete;
    std::string body;
  };
  const Case cases[] = {
      {"never reads", Misbehaviour::kNeverReads, false, false, ""},
      {"never answers", Misbehaviour::kNeverAnswers, false, false, ""},
      {"half a header, then silence", Misbehaviour::kHalfHeaderThenStalls, false, false, ""},
      {"a header, then silence", Misbehaviour::kHeaderThenStalls, true, false, ""},
      {"chunk cut half way", Misbehaviour::kChunkCutHalfWay, true, false, std::string(kFaultBody)},
      {"length beyond the body", Misbehaviour::kLengthBeyondBody, true, false,
       std::string(kFaultBody)},
      // What the answer announced is the whole body: complete, and nothing after it.
      {"length short of the body", Misbehaviour::kLengthShortOfBody, true, true,
       std::string(kFaultBody)},
      {"short length on a redirect", Misbehaviour::kShortRedirect, true, true,
       std::string(kNextBody)},
      {"10,000 Set-Cookie lines", Misbehaviour::kManySetCookies, true, true,
       std::string(kFaultBody)},
      {"redirects to itself", Misbehaviour::kRedirectsToItself, false, false, ""},
      {"gzip unasked", Misbehaviour::kGzipUnasked, true, true, kGzipBody},
      {"a header without end", Misbehaviour::kEndlessHeader, false, false, ""},
      {"expired certificate", Misbehaviour::kExpiredCertificate, false, false, ""},
      {"self-signed certificate", Misbehaviour::kSelfSignedCertificate, false, false, ""},
      {"another host's certificate", Misbehaviour::kOtherHostCertificate, false, false, ""},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    const auto server = serve(c.how);
    ASSERT_TRUE(server->listening());
    std::string body;
    FetchResult result;
    const auto elapsed = timed([&] {
      result = httpReadFile(client(), Text(server->url("/clip.mp4")), [&](std::string_view piece) {
        body.append(piece);
        return true;
      });
    });
    expectBounded(*server, c.how, elapsed);
    EXPECT_EQ(result.responded, c.started);
    EXPECT_EQ(result.complete(), c.complete);
    EXPECT_EQ(result.status, c.started ? 200 : 0);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(result.size, body.size());
  }
}

// A POST whose body the server never reads fills the socket's buffers; the send itself must
// give up, and WinHttpFetch must say that it was the send that failed.
TEST_F(FaultInjectionTest, ARequestBodyThatIsNeverReadEndsTheSend) {
  const Bytes big(std::string(std::size_t{16} << 20, 'p'));
  MisbehavingServer server(Misbehaviour::kNeverReads);
  ASSERT_TRUE(server.listening());
  const Text url(server.url("/upload"));

  RequestOptions inet;
  inet.method = HttpMethod::kPost;
  inet.body = big;
  FetchResult inetResult;
  inetResult.body = Bytes("untouched");
  EXPECT_LT(timed([&] { inetResult = InetFetch(client(), url, inet); }), kHangLimit);
  EXPECT_EQ(inetResult.body, Bytes());

  RequestObjectOptions object;
  object.method = HttpMethod::kPost;
  object.body = big;
  object.timeout = requestObjectTimeout(1);
  FetchResult objectResult;
  objectResult.body = Bytes("untouched");
  EXPECT_LT(timed([&] { objectResult = RequestObjectFetch(client(), url, object); }), kHangLimit);
  EXPECT_EQ(objectResult.body, Bytes());
  EXPECT_EQ(objectResult.status, 0);

  WinHttpOptions win;
  win.method = HttpMethod::kPost;
  win.body = big;
  win.timeout = winHttpTimeout(1);
  FetchResult winResult;
  EXPECT_LT(timed([&] { winResult = WinHttpFetch(client(), url, win); }), kHangLimit);
  EXPECT_EQ(winResult.page, Text());
  EXPECT_EQ(winResult.statusText, kFail711) << winResult.statusText.str();
}

TEST_F(FaultInjectionTest, TenThousandSetCookieLinesAreReadWholeAndSentBackBounded) {
  MisbehavingServer server(Misbehaviour::kManySetCookies);
  ASSERT_TRUE(server.listening());
  const Text url(server.url("/page"));
  const Text first("c0=0");
  const Text last("c9999=9999");

  RequestOptions inetOptions;
  inetOptions.cookies = Text();
  const FetchResult inet = InetFetch(client(), url, inetOptions);
  EXPECT_EQ(countItems(inet.receivedCookies), kSetCookieCount);
  EXPECT_TRUE(inet.receivedCookies.view().starts_with(first.view()));
  EXPECT_TRUE(inet.receivedCookies.view().ends_with(last.view()));
  EXPECT_EQ(static_cast<int>(splitText(inet.responseHeaders, Text("\r\n")).size()),
            kSetCookieCount + 4);

  // Merged with the caller's cookie, which the response does not name.
  RequestObjectOptions objectOptions;
  objectOptions.cookies = Text("mine=1");
  const FetchResult object = RequestObjectFetch(client(), url, objectOptions);
  EXPECT_EQ(countItems(object.receivedCookies), kSetCookieCount + 1);
  EXPECT_EQ(*object.cookies, object.receivedCookies);
  EXPECT_TRUE(object.receivedCookies.view().ends_with("; mine=1"));

  const FetchResult win = WinHttpFetch(client(), url, WinHttpOptions());
  EXPECT_EQ(countItems(win.receivedCookies), kSetCookieCount);
  EXPECT_TRUE(win.receivedCookies.view().ends_with(last.view()));

  // The media fetch keeps what the client's store accepts and sends it back with the next
  // request to that host; the Cookie line that comes of 10,000 cookies stays short.
  const std::size_t before = server.requests().size();
  EXPECT_TRUE(httpReadFile(client(), Text(server.url("/one")), [](std::string_view) {
                return true;
              }).complete());
  EXPECT_TRUE(httpReadFile(client(), Text(server.url("/two")), [](std::string_view) {
                return true;
              }).complete());
  const std::vector<std::string> seen = server.requests();
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_NE(seen.back().find("Cookie: c"), std::string::npos) << seen.back().substr(0, 300);
  EXPECT_LT(seen.back().size(), std::size_t{16} << 10);
}

// No fetch asks for gzip, so none may decode it: every one hands back the gzip bytes as sent
// (the table tests above check the bodies); here the requests are shown not to have asked.
TEST_F(FaultInjectionTest, NoFetchAsksForTheGzipItGets) {
  MisbehavingServer server(Misbehaviour::kGzipUnasked);
  ASSERT_TRUE(server.listening());
  const Text url(server.url("/page"));
  EXPECT_EQ(InetFetch(client(), url, false), Bytes(kGzipBody));
  EXPECT_EQ(RequestObjectFetch(client(), url), Bytes(kGzipBody));
  EXPECT_EQ(WinHttpFetch(client(), url, WinHttpOptions()).body, Bytes(kGzipBody));
  EXPECT_EQ(httpReadFile(client(), url), Bytes(kGzipBody));
  const std::vector<std::string> seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  for (const std::string& head : seen) {
    SCOPED_TRACE(head);
    EXPECT_EQ(head.find("gzip"), std::string::npos);
    EXPECT_EQ(head.find("deflate"), std::string::npos);
  }
  // WinHttpFetch's own default line names the page charsets, not an encoding.
  EXPECT_NE(seen[2].find("Accept-Encoding: gbk, GB2312\r\n"), std::string::npos);
}

// A body that never ends, at full speed: the media fetch hands it on piece by piece, so the
// process's memory does not follow it. The server stops after 64 MB and stalls, and the fetch
// ends by its stall limit, incomplete.
TEST_F(FaultInjectionTest, ABodyWithoutEndStreamsThroughTheMediaFetchInFlatMemory) {
  constexpr std::uint64_t kStreamed = std::uint64_t{64} << 20;
  constexpr long kAllowedGrowthKib = 24 * 1024;
  MisbehavingServer server(Misbehaviour::kStreamsForever, kStreamed);
  ASSERT_TRUE(server.listening());
  // Once, so that what the first transfer sets up for good is not counted.
  (void)httpReadFile(client(), Text(server.url("/warm-up")),
                     [](std::string_view) { return false; });

  ASSERT_TRUE(testing::resetPeakResident());
  const long before = testing::residentKib();
  std::uint64_t received = 0;
  bool inOrder = true;
  FetchResult result;
  const auto elapsed = timed([&] {
    result = httpReadFile(client(), Text(server.url("/endless.mp4")), [&](std::string_view piece) {
      for (std::size_t i = 0; i < piece.size(); i += 4093) {
        inOrder = inOrder && piece[i] == testing::streamByte(received + i);
      }
      received += piece.size();
      return true;
    });
  });
  const long peak = testing::peakResidentKib();

  EXPECT_LT(elapsed, kHangLimit);
  EXPECT_TRUE(result.responded);
  EXPECT_FALSE(result.complete());
  EXPECT_EQ(received, kStreamed);
  EXPECT_EQ(result.size, kStreamed);
  EXPECT_TRUE(inOrder);
  ASSERT_GT(before, 0);
  EXPECT_LT(peak - before, kAllowedGrowthKib) << "before " << before << " KiB, peak " << peak;
}

}  // namespace
}  // namespace quelvo
