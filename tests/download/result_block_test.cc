/*
 * Checks the text blocks that makeResultBlock and makeXiguaResultBlock build, and the readers that
 * pull the title, video and music addresses back out of a block. Two tests fix the exact bytes of
 * each kind of block. A table then checks that each field is read from just after its label up to
 * the next CR LF. A missing label, or one with no CR LF after it, reads as empty text.
 */
#include "download/result_block.h"

#include <gtest/gtest.h>

#include "support/gbk.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::hexOf;

TEST(ResultBlock, DouyinBlockBytes) {
  const Text block = makeResultBlock(Text("T"), Text("V"), Text("M"));
  EXPECT_EQ(hexOf(block.view()),
            "0D 0A A1 F2 B1 EA CC E2 A3 BA 54 0D 0A 0D 0A A1 F2 CA D3 C6 B5 A3 BA 56 "
            "0D 0A 0D 0A A1 F2 D2 F4 C0 D6 A3 BA 4D 0D 0A");
}

// Has no music field, so the block ends after the video field.
TEST(ResultBlock, XiguaBlockBytes) {
  const Text block = makeXiguaResultBlock(Text("T"), Text("V"));
  EXPECT_EQ(hexOf(block.view()),
            "0D 0A A1 F2 B1 EA CC E2 A3 BA 54 0D 0A 0D 0A A1 F2 CA D3 C6 B5 A3 BA 56 0D 0A 0D 0A");
}

// The cases show that labels may come in any order, that a lone LF stays inside a field, and that
// a video label inside the title is the one the video reader finds.
TEST(ResultBlock, ReadsBackWhatWasPutIn) {
  struct Case {
    const char* name;
    Text box;
    Text title;
    Text video;
    Text music;
  };
  const Case cases[] = {
      {"douyin block", makeResultBlock(gbk("标题 一"), Text("https://v/playwm/?a=1"), Text("m")),
       gbk("标题 一"), Text("https://v/playwm/?a=1"), Text("m")},
      {"xigua block has no music", makeXiguaResultBlock(gbk("西瓜"), Text("http://x/v")),
       gbk("西瓜"), Text("http://x/v"), Text()},
      {"empty fields", makeResultBlock(Text(), Text(), Text()), Text(), Text(), Text()},
      {"title with CR LF is read up to it", makeResultBlock(Text("a\r\nb"), Text("v"), Text("m")),
       Text("a"), Text("v"), Text("m")},
      {"a line feed alone does not end a field",
       makeResultBlock(Text("a\nb"), Text("v"), Text("m")), Text("a\nb"), Text("v"), Text("m")},
      {"a title holding the video label",
       makeResultBlock(gbk("x◎视频：y"), Text("v"), Text("m")), gbk("x◎视频：y"), Text("y"),
       Text("m")},
      {"typed by hand", gbk("◎视频：http://a\r\n◎标题：t\r\n◎音乐：http://m\r\n"), Text("t"),
       Text("http://a"), Text("http://m")},
      {"no labels", Text("just text"), Text(), Text(), Text()},
      {"label without a line break after it", gbk("◎视频：http://a"), Text(), Text(), Text()},
      {"empty box", Text(), Text(), Text(), Text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three readers run on each box, so every case also checks the fields it expects to be
    // empty.
    EXPECT_EQ(readTitle(c.box), c.title);
    EXPECT_EQ(readVideoAddress(c.box), c.video);
    EXPECT_EQ(readMusicAddress(c.box), c.music);
  }
}

}  // namespace
}  // namespace quelvo
