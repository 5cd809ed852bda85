/*
 * Checks how titles in the system encoding become UTF-8 file names: mediaFileName cleans the
 * title, falls back to a given stem when nothing is left, applies the Linux or Windows rules and
 * cuts the name to fit. numberedFileName inserts " (n)" before the extension and shortens the stem
 * to keep the limit, and fileNameLength measures names in bytes under Linux or UTF-16 units under
 * Windows. Most cases fix the rules explicitly; one test checks the rules native to the build
 * platform.
 */
#include "download/media_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/gbk.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::hexOf;
// Short names for the two rule sets, so each case can pick one without repeating the full
// qualifier.
constexpr platform::FileNameRules kLinux = platform::FileNameRules::kLinux;
constexpr platform::FileNameRules kWindows = platform::FileNameRules::kWindows;

// Builds long inputs such as 200 copies of one character for the length cases.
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
  // A two-byte character whose second byte has the value of a removed ASCII character is kept
  // whole and converted, not split and stripped.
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
        mediaFileName(c.title, c.extension, c.extension[3] == '4' ? "video" : "music", kLinux);
    EXPECT_EQ(name, c.expected) << hexOf(name);
    // Every result stays within the byte limit, whether or not the case was about length.
    EXPECT_LE(name.size(), kMaxFileNameBytes);
  }
}

TEST(MediaFileNameTest, UnderWindowsRulesAvoidsDeviceNamesAndCountsUtf16) {
  struct Case {
    const char* what;
    Text title;
    std::string expected;  // UTF-8.
  };
  // A device name is prefixed with "_" only when it is the whole stem or is followed by spaces or
  // a dot; longer words, two-digit port numbers and names inside a title stay as they are.
  const Case cases[] = {
      {"an ordinary title", Text("a/b:c"), "abc.mp4"},
      {"a device name", Text("CON"), "_CON.mp4"},
      {"any letter case", Text("nul"), "_nul.mp4"},
      {"a device name with more after a dot", Text("aux.tar"), "_aux.tar.mp4"},
      {"a device name with spaces before the dot", Text("prn  .x"), "_prn  .x.mp4"},
      {"numbered ports", Text("com1"), "_com1.mp4"},
      {"the last numbered port", Text("LPT9"), "_LPT9.mp4"},
      {"the console's own names", Text("CONOUT$"), "_CONOUT$.mp4"},
      {"a longer word is no device", Text("CONSOLE"), "CONSOLE.mp4"},
      {"a port number of two digits is no device", Text("COM10"), "COM10.mp4"},
      {"a device name inside is no device", Text("my con"), "my con.mp4"},
      {"trailing dots and spaces before the extension stay", Text("a. "), "a. .mp4"},
      {"control characters and quotes", Text("a\n\"b|c"), "abc.mp4"},
      {"empty title", Text(), "video.mp4"},
      // 251 characters of three UTF-8 bytes each: 753 bytes, but 255 UTF-16 units with ".mp4".
      {"long title is cut at 255 UTF-16 units", gbk(repeated("中", 300)),
       repeated("中", 251) + ".mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = mediaFileName(c.title, ".mp4", "video", kWindows);
    EXPECT_EQ(name, c.expected) << hexOf(name);
    // Under Windows the limit counts UTF-16 units, not bytes: each "中" is one unit.
    EXPECT_LE(fileNameLength(name, kWindows), platform::kMaxFileNameLength);
  }
}

TEST(MediaFileNameTest, NumberedNamesKeepTheExtensionAndFit) {
  struct Case {
    const char* what;
    std::string name;
    int number;
    platform::FileNameRules rules;
    std::string expected;
  };
  // " (2)" adds 4 to 255 bytes, so 251 'a' lose 4 to give 247; with " (10)" 82 three-byte
  // characters give 246 + 5 + 4 = 255, where 83 would give 258.
  const Case cases[] = {
      {"the first is the name itself", "t.mp4", 1, kLinux, "t.mp4"},
      {"the second", "t.mp4", 2, kLinux, "t (2).mp4"},
      {"music", "歌声.mp3", 3, kLinux, "歌声 (3).mp3"},
      {"inner dots stay in the stem", "a.b.mp4", 2, kLinux, "a.b (2).mp4"},
      {"no extension", "t", 12, kLinux, "t (12)"},
      {"a full name is cut to make room", std::string(251, 'a') + ".mp4", 2, kLinux,
       std::string(247, 'a') + " (2).mp4"},
      {"cut at a character boundary", repeated("中", 83) + ".mp4", 10, kLinux,
       repeated("中", 82) + " (10).mp4"},
      {"cut in UTF-16 units under Windows", repeated("中", 251) + ".mp4", 2, kWindows,
       repeated("中", 247) + " (2).mp4"},
      {"a device name with a number is none", "_CON.mp4", 2, kWindows, "_CON (2).mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = numberedFileName(c.name, c.number, c.rules);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(fileNameLength(name, c.rules), platform::kMaxFileNameLength);
  }
}

TEST(MediaFileNameTest, CountsNamesInThePlatformsUnits) {
  // "a中" is 1 + 3 = 4 UTF-8 bytes but 2 UTF-16 units.
  EXPECT_EQ(fileNameLength("a中", kLinux), 4u);
  EXPECT_EQ(fileNameLength("a中", kWindows), 2u);
  // A character beyond the first plane is two UTF-16 units.
  EXPECT_EQ(fileNameLength("\xF0\x9F\x98\x80", kWindows), 2u);
}

// Without a rules argument, mediaFileName uses the rules of the platform the test is built for.
TEST(MediaFileNameTest, FollowsTheRulesOfThePlatformItRunsOn) {
#ifdef _WIN32
  EXPECT_EQ(platform::nativeFileNameRules(), kWindows);
  EXPECT_EQ(mediaFileName(Text("CON"), ".mp4", "video"), "_CON.mp4");
#else
  EXPECT_EQ(platform::nativeFileNameRules(), kLinux);
  EXPECT_EQ(mediaFileName(Text("CON"), ".mp4", "video"), "CON.mp4");
#endif
}

TEST(MediaFileNameTest, CleaningKeepsEverythingButTheRemovedCharacters) {
  EXPECT_EQ(cleanTitle(kDouyinHelperTag), Text());
  // A partial match of the tag is kept; removal needs the complete tag sequence.
  EXPECT_EQ(cleanTitle(Text("@\xB6\xB6")), Text("@\xB6\xB6"));  // Only the whole tag goes.
  // A two-byte character whose second byte is "?" is not touched; one that stands alone is.
  EXPECT_EQ(cleanTitle(Text("\x81\x3F?")), Text("\x81\x3F"));
}

}  // namespace
}  // namespace quelvo
