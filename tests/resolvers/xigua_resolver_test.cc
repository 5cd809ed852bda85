/*
 * Runs XiguaResolver, which looks in the pasted text for the first group id: a 6 followed by
 * eighteen more digits. It makes one plain http GET to the article-info host with the client's two
 * header lines. It builds a block from the text after the last paragraph mark and from the video
 * address of a rendition that has one. The block has no music entry. Every failure gives
 * kXiguaFailure. StandInServices check the parsed requests, and RawHttpServer checks the raw
 * bytes, including the order of the header lines.
 */
#include "resolvers/xigua_resolver.h"

#include <gtest/gtest.h>

#include "resolvers/service_hosts.h"
#include "support/gbk.h"
#include "support/http_fixture.h"
#include "support/loopback_server.h"
#include "support/printers.h"
#include "support/stand_in_services.h"
#include "support/test_certificates.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::StandInServices;

// Expected video addresses; kVideo3 keeps its query string, so the address must be taken whole.
constexpr std::string_view kVideo3 =
    "http://media.example/xigua/v02004g10000bq1abcdefghijk/720p.mp4?sign=3f9a&expires=1588000000";
constexpr std::string_view kVideo1 = "http://media.example/xigua/v02004g10000bq1lmnopqrst/360p.mp4";

// The group id is sent both as group_id and as item_id; play_param stays percent-encoded (":" as
// %3A, "," as %2C).
std::string articleTarget(std::string_view groupId) {
  return "/video/app/article/information/v23/?group_id=" + std::string(groupId) +
         "&item_id=" + std::string(groupId) +
         "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
         "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32";
}

// Unlike the other resolvers' blocks, this one has only title and video entries and ends in a
// blank line.
Text xiguaBlock(const Text& title, std::string_view video) {
  return Text("\r\n") + kTitleLabel + title + "\r\n\r\n" + kVideoLabel + video + "\r\n\r\n";
}

class XiguaResolverTest : public ::testing::Test {
 protected:
  // Stops each test at once if the services could not start.
  void SetUp() override { ASSERT_EQ(services_.error(), ""); }
  StandInServices services_;
};

TEST_F(XiguaResolverTest, ResolvesTheLastParagraphAndTheBestRenditionWithAnAddress) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  const Text block = XiguaResolver(
      services_.client(), Text("https://www.ixigua.com/6812345678901234567/?logTag=a1b2c3"));
  EXPECT_EQ(block, xiguaBlock(gbk("夏日海边的日落"), kVideo3));

  const auto seen = services_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].host, hosts::kXiguaArticleInfo);
  // The article-info request goes out over plain http.
  EXPECT_FALSE(seen[0].secure);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, articleTarget("6812345678901234567"));
  EXPECT_EQ(seen[0].header("User-Agent"),
            "Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
            "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2");
  // The request object trims every value: the line's closing "; " goes out as ";".
  EXPECT_EQ(seen[0].header("Cookie"), "ttreq=" + std::string(testing::kXiguaCookieToken) + ";");
}

TEST_F(XiguaResolverTest, AContentWithoutParagraphsGivesAnEmptyTitle) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  // The title is only what follows the last paragraph mark; without one the block is still made.
  EXPECT_EQ(XiguaResolver(services_.client(), Text("https://www.ixigua.com/6812345678901234580")),
            xiguaBlock(Text(), kVideo1));
}

TEST_F(XiguaResolverTest, FindsTheFirstGroupIdInThePastedText) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* input;
    const char* groupId;
    Text result;
  };
  // Only the first match counts. A longer run of digits gives its first nineteen. A run that does
  // not begin with 6 is searched from its first 6 onward.
  const Case cases[] = {
      {"two candidates", "ixigua.com/6812345678901234568 then 6812345678901234567",
       "6812345678901234568", xiguaBlock(gbk("只有一种清晰度"), kVideo1)},
      {"a run of twenty digits", "https://www.ixigua.com/68123456789012345689",
       "6812345678901234568", xiguaBlock(gbk("只有一种清晰度"), kVideo1)},
      {"a longer run that does not begin with 6", "ixigua.com/i123456812345678901234567x",
       "6812345678901234567", xiguaBlock(gbk("夏日海边的日落"), kVideo3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.clearRequests();
    EXPECT_EQ(XiguaResolver(services_.client(), Text(c.input)), c.result);
    const auto seen = services_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, articleTarget(c.groupId));
  }
}

TEST_F(XiguaResolverTest, FailsWithItsOwnTextOnEveryFailurePath) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* input;
    std::size_t requests;
  };
  // Without a group id no request is made. Once one is found exactly one request is sent, and a
  // bad or empty answer still ends in kXiguaFailure.
  const Case cases[] = {
      {"no group id", "https://www.ixigua.com/i681234567890/", 0},
      {"eighteen digits only", "https://www.ixigua.com/681234567890123456/", 0},
      {"no rendition has an address", "https://www.ixigua.com/6812345678901234569/", 1},
      {"no play information", "https://www.ixigua.com/6812345678901234570/", 1},
      {"an error page instead of JSON", "https://www.ixigua.com/6812345678901234571/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.clearRequests();
    EXPECT_EQ(XiguaResolver(services_.client(), Text(c.input)), kXiguaFailure);
    EXPECT_EQ(services_.requests().size(), c.requests);
  }

  // Done last, since the host stays down for the rest of the test.
  services_.takeDown(std::string(hosts::kXiguaArticleInfo));
  EXPECT_EQ(XiguaResolver(services_.client(), Text("https://www.ixigua.com/6812345678901234567/")),
            kXiguaFailure);
}

TEST(XiguaRequestHeadersTest, AreTheClientsTwoLinesEndingInSemicolonAndSpace) {
  // The constant keeps the trailing "; " that the sent request drops.
  EXPECT_EQ(kXiguaRequestHeaders,
            "User-Agent: Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
            "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2\r\nCookie: ttreq=" +
                std::string(testing::kXiguaCookieToken) + "; ");
}

// The exact bytes of the request, seen by a server that keeps them as they came.
class XiguaRequestBytesTest : public testing::HttpTest {};

TEST_F(XiguaRequestBytesTest, SendsTheClientsHeaderLinesAsTheyAre) {
  // A server that answers with the fixture's JSON and keeps the request bytes as they came; route
  // points the article host, port 80, at it.
  testing::RawHttpServer server(
      testing::RawReply{testing::rawResponse("200 OK", {"Content-Type: application/json"},
                                             testing::fixture("xigua_6812345678901234568.json"))});
  ASSERT_TRUE(server.listening());
  route(server.route(std::string(hosts::kXiguaArticleInfo), 80));

  EXPECT_EQ(XiguaResolver(client(), Text("https://www.ixigua.com/6812345678901234568")),
            xiguaBlock(gbk("只有一种清晰度"), kVideo1));
  const std::string request = server.lastRequest();
  EXPECT_TRUE(request.starts_with("GET " + articleTarget("6812345678901234568") + " HTTP/1.1\r\n"))
      << request;
  const std::string agent =
      "\r\nUser-Agent: Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
      "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2\r\n";
  // The header text ends in "; "; the request object trims each value, so ";" ends the line.
  const std::string cookie =
      "\r\nCookie: ttreq=" + std::string(testing::kXiguaCookieToken) + ";\r\n";
  EXPECT_NE(request.find(agent), std::string::npos) << request;
  EXPECT_NE(request.find(cookie), std::string::npos) << request;
  // The client's two lines come first, then the completing Accept, Referer and Accept-Language.
  const std::size_t at[] = {request.find("\r\nUser-Agent:"), request.find("\r\nCookie:"),
                            request.find("\r\nAccept:"), request.find("\r\nReferer:"),
                            request.find("\r\nAccept-Language:")};
  // A missing header gives npos, the largest value. So any missing header before the last breaks
  // the ordering checks.
  for (std::size_t i = 0; i + 1 < std::size(at); ++i) {
    EXPECT_LT(at[i], at[i + 1]) << request;
  }
  // The ordering checks cannot catch a missing last header, because at[3] < npos still holds; this
  // line does.
  EXPECT_NE(at[4], std::string::npos) << request;
}

}  // namespace
}  // namespace quelvo
