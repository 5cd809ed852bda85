#include "download/media_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gbk.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::hexOf;

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(MediaFileNameTest, TurnsTitlesIntoVisibleNamesThisPlatformAccepts) {
  struct Case {
    const char* what;
    Text title;
    const char* extension;
    std::string expected;  // UTF-8.
  };
  const Case cases[] = {
      {"removed characters", Text("a/b:c"), ".mp4", "abc.mp4"},
      {"every removed character", Text("1?2\\3/4:5*6<7>8|9"), ".mp4", "123456789.mp4"},
      {"helper tag in the middle", gbk("前@抖音小助手后"), ".mp4", "前后.mp4"},
      {"helper tag with removed characters around it", gbk("?@抖音小助手:标题@抖音小助手"), ".mp3",
       "标题.mp3"},
      {"letters keep their case", Text("AbC xyz"), ".mp4", "AbC xyz.mp4"},
      {"second byte is a backslash", Text("x\x81\x5Cy"), ".mp4", "x\xE4\xB9\x97y.mp4"},
      {"second byte is a bar", Text("\x81\x7C"), ".mp4", "\xE4\xBA\x85.mp4"},
      {"control characters and quotes", Text("a\nb\"c\x7F\x01\td\r"), ".mp4", "abcd.mp4"},
      {"spaces and inner dots stay", Text(" a.b. "), ".mp4", " a.b. .mp4"},
      {"leading dots would hide the file", Text("..hidden"), ".mp4", "hidden.mp4"},
      {"a single dot", Text("."), ".mp4", "video.mp4"},
      {"two dots", Text(".."), ".mp3", "music.mp3"},
      {"a title of dots only", Text("......"), ".mp4", "video.mp4"},
      {"empty title", Text(), ".mp4", "video.mp4"},
      {"only removed characters", Text("?:*|<>"), ".mp3", "music.mp3"},
      // GBK has no emoji: the conversion into the system's texts already made it "?".
      {"emoji title", gbk("\xF0\x9F\x98\x80"), ".mp4", "video.mp4"},
      {"long title is cut at a character boundary", gbk(repeated("中", 200)), ".mp4",
       repeated("中", 83) + ".mp4"},
      // A lead byte before a byte that cannot follow it leaves that byte as plain ASCII once the
      // name is UTF-8: found by fuzzing, where "\x90/" put a directory separator into the name.
      {"lead byte before a slash", Text("\x90/Fa:cb!:c"), ".mp4",
       "\xEF\xBF\xBD"
       "Facb!c.mp4"},
      {"lead byte before a line feed or a dot", Text("\x90\n\x90."), ".mp4",
       "\xEF\xBF\xBD\xEF\xBF\xBD..mp4"},
      {"lead byte before dots", Text("\x90..."), ".mp4", "\xEF\xBF\xBD....mp4"},
      {"long ASCII title fills the name", Text(std::string(300, 'a')), ".mp3",
       std::string(251, 'a') + ".mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name =
        mediaFileName(c.title, c.extension, c.extension[3] == '4' ? "video" : "music");
    EXPECT_EQ(name, c.expected) << hexOf(name);
    EXPECT_LE(name.size(), kMaxFileNameBytes);
  }
}

TEST(MediaFileNameTest, CleaningKeepsEverythingButTheRemovedCharacters) {
  EXPECT_EQ(cleanTitle(kDouyinHelperTag), Text());
  EXPECT_EQ(cleanTitle(Text("@\xB6\xB6")), Text("@\xB6\xB6"));  // Only the whole tag goes.
  // A two-byte character whose second byte is "?" is not touched; one that stands alone is.
  EXPECT_EQ(cleanTitle(Text("\x81\x3F?")), Text("\x81\x3F"));
}

}  // namespace
}  // namespace quelvo
