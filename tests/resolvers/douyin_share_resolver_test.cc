/*
 * Runs DouyinShareResolver against StandInServices. The resolver makes one https GET to the short
 * link without following its redirect, and cuts the item id out of the page that comes back. It
 * then queries the item-info endpoint with that id, which may be empty, over https. The block
 * keeps the play address exactly as the item info gives it. If the item-info endpoint is
 * unreachable, or answers with something other than an item object, the result is kShareFailure.
 * Every other outcome still builds a block.
 */
#include "resolvers/douyin_share_resolver.h"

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
using testing::StandInServices;

// Used to pick the item-info requests out of everything the services recorded.
constexpr std::string_view kItemInfoPath = "/web/api/v2/aweme/iteminfo/";

// The block spelled out piece by piece, independently of the code that builds it.
Text douyinBlock(const Text& title, std::string_view video, std::string_view music) {
  return Text("\r\n") + kTitleLabel + title + "\r\n\r\n" + kVideoLabel + video + "\r\n\r\n" +
         kMusicLabel + music + "\r\n";
}

class DouyinShareResolverTest : public ::testing::Test {
 protected:
  // Stops each test at once if the services could not start.
  void SetUp() override { ASSERT_EQ(services_.error(), ""); }
  StandInServices services_;
};

TEST_F(DouyinShareResolverTest, ResolvesAShareLinkToTheItemWithTheAddressAsGiven) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  const Text block =
      DouyinShareResolver(services_.client(), Text("https://v.douyin.com/iRNBho6u/"));
  // The video field is the play address as given, with "playwm" kept; no play request is made.
  EXPECT_EQ(block, douyinBlock(gbk("春天的花开了 #风景 @抖音小助手"),
                               "https://www.iesdouyin.com/aweme/v1/playwm/"
                               "?video_id=v0200fg10000bq1vd3mq3a7k7o8s3gg&ratio=720p&line=0",
                               "https://media.example/music/6800000000000000100.mp3"));

  const auto shortLink = services_.requestsTo(hosts::kDouyinShortLink);
  ASSERT_EQ(shortLink.size(), 1u) << "the redirect is not followed";
  EXPECT_EQ(shortLink[0].method, "GET");
  EXPECT_EQ(shortLink[0].target, "/iRNBho6u/");
  EXPECT_TRUE(shortLink[0].secure);
  const auto itemInfo = services_.requestsTo(hosts::kDouyinItemInfo, kItemInfoPath);
  ASSERT_EQ(itemInfo.size(), 1u);
  EXPECT_EQ(itemInfo[0].target, "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000001");
  EXPECT_TRUE(itemInfo[0].secure);
  EXPECT_TRUE(services_.requestsTo(testing::kPlayHost, testing::kPlayPath).empty())
      << "the play address is neither rewritten nor resolved";
}

TEST_F(DouyinShareResolverTest, CutsTheIdOutOfTheRedirectPageOrLeavesItEmpty) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* link;
    const char* queriedTarget;
    Text result;
  };
  // The block produced when no item is found: every field is empty but the labels and separators
  // stay.
  const Text emptyBlock = douyinBlock(Text(), "", "");
  // If no id is found, the item-info query is still sent with an empty item_ids. Only the first
  // "video/" in the page is used. An error page or JSON null from item info give kShareFailure,
  // while a missing or deleted item gives the empty block.
  const Case cases[] = {
      {"no \"/?\" after the id", "https://v.douyin.com/noQuery1/",
       "/web/api/v2/aweme/iteminfo/?item_ids=", emptyBlock},
      {"the first \"video/\" counts", "https://v.douyin.com/twice1/",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000007",
       douyinBlock(Text("a/b:c"), "https://www.iesdouyin.com/aweme/v1/play/?video_id=v0500clean",
                   "https://media.example/music/6800000000000000107.mp3")},
      {"a zero byte before the id", "https://v.douyin.com/zeroByte/",
       "/web/api/v2/aweme/iteminfo/?item_ids=", emptyBlock},
      {"a dead link's error page", "https://v.douyin.com/gone/",
       "/web/api/v2/aweme/iteminfo/?item_ids=", emptyBlock},
      {"an item list without the item", "https://v.douyin.com/item6800000000000000002/",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000002", emptyBlock},
      {"a deleted item", "https://v.douyin.com/item6800000000000000003/",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000003", emptyBlock},
      {"an error page instead of JSON", "https://v.douyin.com/item6800000000000000004/",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000004", kShareFailure},
      {"JSON null", "https://v.douyin.com/item6800000000000000008/",
       "/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000008", kShareFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's requests so that exactly one item-info query is expected each
    // time.
    services_.clearRequests();
    EXPECT_EQ(DouyinShareResolver(services_.client(), Text(c.link)), c.result);
    const auto itemInfo = services_.requestsTo(hosts::kDouyinItemInfo, kItemInfoPath);
    ASSERT_EQ(itemInfo.size(), 1u);
    EXPECT_EQ(itemInfo[0].target, c.queriedTarget);
  }
}

TEST_F(DouyinShareResolverTest, FailsWhenTheItemInfoEndpointCannotBeReached) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  services_.takeDown(std::string(hosts::kDouyinItemInfo));
  EXPECT_EQ(DouyinShareResolver(services_.client(), Text("https://v.douyin.com/iRNBho6u/")),
            kShareFailure);
  // The short link is still fetched once before the failure.
  EXPECT_EQ(services_.requestsTo(hosts::kDouyinShortLink).size(), 1u);
}

// An unreachable short link does not stop the call: the empty id is sent and an empty block comes
// back, not kShareFailure.
TEST_F(DouyinShareResolverTest, AnUnreachableShortLinkStillAsksForTheEmptyId) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  services_.takeDown(std::string(hosts::kDouyinShortLink));
  EXPECT_EQ(DouyinShareResolver(services_.client(), Text("https://v.douyin.com/iRNBho6u/")),
            douyinBlock(Text(), "", ""));
  const auto itemInfo = services_.requestsTo(hosts::kDouyinItemInfo, kItemInfoPath);
  ASSERT_EQ(itemInfo.size(), 1u);
  EXPECT_EQ(itemInfo[0].target, "/web/api/v2/aweme/iteminfo/?item_ids=");
}

}  // namespace
}  // namespace quelvo
