/*
 * Runs DouyinItemResolver and resolveRedirect against StandInServices, which record every request
 * they receive. The resolver queries the item-info endpoint with the id. It rewrites lower-case
 * "playwm" in the play address and fetches that address once, with an Android User-Agent. It then
 * builds a block of title, video and music from the answers. Each test checks both the returned
 * block and the exact requests that were recorded. Tests that need TLS are skipped when
 * noTlsServerReason names a cause.
 */
#include "resolvers/douyin_item_resolver.h"

#include <gtest/gtest.h>

#include "resolvers/service_hosts.h"
#include "support/gbk.h"
#include "support/printers.h"
#include "support/stand_in_services.h"
#include "support/test_certificates.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::kPlayHost;
using testing::kPlayPath;

// Used to pick the item-info requests out of everything the services recorded.
constexpr std::string_view kItemInfoPath = "/web/api/v2/aweme/iteminfo/";
using testing::StandInServices;

// The play request must carry this agent byte for byte.
constexpr std::string_view kAndroidAgent =
    "Mozilla/5.0 (Linux; U; Android 8.1.0; zh-cn; Redmi 6 Pro Build/OPM1.171019.019) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/61.0.3163.128 Mobile "
    "Safari/537.36 XiaoMi/MiuiBrowser/9.8.7";

// Spells out the expected block: a leading CRLF, then the title, video and music entries, each
// ending in CRLF, with a blank line between entries. Comparing whole blocks makes any change in
// labels or separators fail.
Text douyinBlock(const Text& title, std::string_view video, std::string_view music) {
  return Text("\r\n") + kTitleLabel + title + "\r\n\r\n" + kVideoLabel + video + "\r\n\r\n" +
         kMusicLabel + music + "\r\n";
}

class DouyinItemResolverTest : public ::testing::Test {
 protected:
  // Stops each test at once if the services could not start, so a startup failure is not reported
  // as a resolver failure.
  void SetUp() override { ASSERT_EQ(services_.error(), ""); }
  StandInServices services_;
};

TEST_F(DouyinItemResolverTest, RewritesThePlayAddressAndFollowsItOneStep) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  // The expected title goes through the test's gbk helper, so the block is compared on the bytes
  // that helper yields.
  const Text block = DouyinItemResolver(services_.client(), Text("6800000000000000001"));
  EXPECT_EQ(block, douyinBlock(gbk("春天的花开了 #风景 @抖音小助手"),
                               "http://media.example/video/v0200fg10000bq1vd3mq3a7k7o8s3gg.mp4",
                               "https://media.example/music/6800000000000000100.mp3"));

  const auto itemInfo = services_.requestsTo(hosts::kDouyinItemInfo, kItemInfoPath);
  ASSERT_EQ(itemInfo.size(), 1u);
  // The id goes into item_ids exactly as given.
  EXPECT_EQ(itemInfo[0].target, "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000001");
  const auto play = services_.requestsTo(kPlayHost, kPlayPath);
  ASSERT_EQ(play.size(), 1u);
  // The play address here has "playwm" already rewritten; the video address in the block comes
  // from where this request redirects.
  EXPECT_EQ(play[0].target,
            "/aweme/v1/play/?video_id=v0200fg10000bq1vd3mq3a7k7o8s3gg&ratio=720p&line=0");
  EXPECT_EQ(play[0].header("User-Agent"), kAndroidAgent);
  EXPECT_TRUE(services_.requestsTo(testing::kMediaHost).empty())
      << "an https-to-http redirect is not followed";
}

TEST_F(DouyinItemResolverTest, RewritesEveryLowerCasePlaywmAndNothingElse) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* item;
    const char* playTarget;
    Text result;
  };
  // Only lower-case "playwm" is replaced, and every occurrence of it is; an address without it is
  // sent unchanged. When the fetch follows the redirect to the media itself, the video field is
  // empty.
  const Case cases[] = {
      {"twice, and once in capitals", "6800000000000000005",
       "/aweme/v1/play/?video_id=v0300play&PLAYWM=1",
       douyinBlock(gbk("playwm 两次"), "http://media.example/video/v0300play.mp4",
                   "https://media.example/music/6800000000000000105.mp3")},
      {"no playwm at all", "6800000000000000007", "/aweme/v1/play/?video_id=v0500clean",
       douyinBlock(Text("a/b:c"), "http://media.example/video/v0500clean.mp4",
                   "https://media.example/music/6800000000000000107.mp3")},
      // The fetch follows an https redirect to the media itself: no page names the target.
      {"a redirect that is followed", "6800000000000000006", "/aweme/v1/play/?video_id=v0400https",
       douyinBlock(gbk("直接跳到媒体"), "", "https://media.example/music/6800000000000000106.mp3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's requests so that each count covers one call only.
    services_.clearRequests();
    EXPECT_EQ(DouyinItemResolver(services_.client(), Text(c.item)), c.result);
    const auto play = services_.requestsTo(kPlayHost, kPlayPath);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].target, c.playTarget);
  }
}

TEST_F(DouyinItemResolverTest, GivesEmptyFieldsOrTheEmptyTextWhenThereIsNoItem) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* item;
    const char* queriedTarget;
    Text result;
  };
  const Text emptyBlock = douyinBlock(Text(), "", "");
  // An item list without the item and a deleted item give a block with empty fields. An error page
  // or JSON null give the empty Text. In no case is the play host asked.
  const Case cases[] = {
      {"an empty item list", "6800000000000000002",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000002", emptyBlock},
      {"a deleted item", "6800000000000000003",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000003", emptyBlock},
      {"words after the id go into the query", "6800000000000000001abc",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000001abc", emptyBlock},
      // Spaces cannot stand in a request line: they go out percent-encoded, and the service's
      // answer for an id it does not know decides the block.
      {"spaces around the id", " 6900000000000000003 ",
       "/web/api/v2/aweme/iteminfo/?item_ids=%206900000000000000003%20", emptyBlock},
      {"a word after a space", "6900000000000000004 abc",
       "/web/api/v2/aweme/iteminfo/?item_ids=6900000000000000004%20abc", emptyBlock},
      {"an error page instead of JSON", "6800000000000000004",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000004", Text()},
      {"JSON null", "6800000000000000008",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000008", Text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.clearRequests();
    EXPECT_EQ(DouyinItemResolver(services_.client(), Text(c.item)), c.result);
    const auto itemInfo = services_.requestsTo(hosts::kDouyinItemInfo, kItemInfoPath);
    ASSERT_EQ(itemInfo.size(), 1u);
    EXPECT_EQ(itemInfo[0].target, c.queriedTarget);
    EXPECT_TRUE(services_.requestsTo(kPlayHost, kPlayPath).empty());
  }
}

// Needs no TLS server: with the host taken down, nothing is recorded and the result is the empty
// Text.
TEST_F(DouyinItemResolverTest, GivesTheEmptyTextWhenTheEndpointCannotBeReached) {
  services_.takeDown(std::string(hosts::kDouyinItemInfo));
  EXPECT_EQ(DouyinItemResolver(services_.client(), Text("6800000000000000001")), Text());
  EXPECT_TRUE(services_.requests().empty());
}

TEST_F(DouyinItemResolverTest, AFailedRedirectLeavesOnlyTheVideoAddressEmpty) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  EXPECT_EQ(
      DouyinItemResolver(services_.client(), Text("6800000000000000009")),
      douyinBlock(gbk("地址失效"), "", "https://media.example/music/6800000000000000109.mp3"));
  const auto media = services_.requestsTo(testing::kMediaHost);
  ASSERT_EQ(media.size(), 1u);
  // The single request to the media host carries the play address.
  EXPECT_EQ(media[0].target, "/aweme/v1/play/?video_id=v0600gone");
}

TEST_F(DouyinItemResolverTest, ResolveRedirectTakesTheTargetOutOfTheFoundPage) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* address;
    Text target;
  };
  // resolveRedirect fetches the address and cuts the target out of the returned page. A page
  // without the markers, or an empty address, gives the empty Text.
  const Case cases[] = {
      {"a Found page", "https://www.iesdouyin.com/aweme/v1/playwm/?video_id=v9",
       Text("http://media.example/watermarked/v9.mp4")},
      {"a page without the markers", "https://media.example/missing.mp4", Text()},
      {"no address", "", Text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolveRedirect(services_.client(), Text(c.address)), c.target);
  }
}

}  // namespace
}  // namespace quelvo
