#include "download/partial_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace quelvo {
namespace {

using testing::readFile;
using testing::TempFolder;

TEST(PartialFileTest, BecomesTheTargetOnlyWhenCommitted) {
  TempFolder folder;
  folder.write("clip.mp4", "old content");

  {
    std::optional<PartialFile> file = PartialFile::create(folder.path(), "clip.mp4");
    ASSERT_TRUE(file);
    const std::string temporary = file->temporaryPath().filename().string();
    EXPECT_TRUE(temporary.starts_with(".clip.mp4.")) << temporary;
    EXPECT_TRUE(temporary.ends_with(".part")) << temporary;
    EXPECT_TRUE(file->write("new "));
    EXPECT_TRUE(file->write("content"));
    EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");
    // Dropped without a commit: the temporary file goes, the old file stays.
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");

  std::optional<PartialFile> file = PartialFile::create(folder.path(), "clip.mp4");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("new content"));
  EXPECT_TRUE(file->commit());
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "new content");
}

TEST(PartialFileTest, TwoWritersOfOneNameNeverShareATemporaryFile) {
  TempFolder folder;
  std::optional<PartialFile> first = PartialFile::create(folder.path(), "a.mp3");
  std::optional<PartialFile> second = PartialFile::create(folder.path(), "a.mp3");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->temporaryPath(), second->temporaryPath());
  EXPECT_TRUE(first->write("first"));
  EXPECT_TRUE(second->write("second"));
  EXPECT_TRUE(first->commit());
  EXPECT_TRUE(second->commit());
  EXPECT_EQ(readFile(folder.path() / "a.mp3"), "second");
  EXPECT_EQ(folder.names().size(), 1u);
}

TEST(PartialFileTest, FilesGivenUpAreRemovedAndNeverCommitted) {
  TempFolder folder;
  folder.write("clip.mp4", "old content");
  std::optional<PartialFile> running = PartialFile::create(folder.path(), "clip.mp4");
  std::optional<PartialFile> other = PartialFile::create(folder.path(), "song.mp3");
  ASSERT_TRUE(running && other);
  EXPECT_TRUE(running->write("half of it"));
  EXPECT_EQ(folder.names().size(), 3u);

  // The program leaves while both are being written: both temporary files go at once.
  PartialFile::abandonAll();
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  // Their writers go on unaware; nothing they do later brings a file back or replaces one.
  EXPECT_TRUE(running->write(" and the rest"));
  EXPECT_FALSE(running->commit());
  other->discard();
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");

  // A file begun afterwards is written as usual.
  std::optional<PartialFile> later = PartialFile::create(folder.path(), "clip.mp4");
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->write("new content"));
  EXPECT_TRUE(later->commit());
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "new content");
}

TEST(PartialFileTest, RefusesWhatCannotBeAFileName) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"empty", ""},
      {"slash", "a/b.mp4"},
      {"dot", "."},
      {"dots", ".."},
      {"too long", std::string(256, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    EXPECT_FALSE(PartialFile::create(folder.path(), c.name, &error));
    EXPECT_NE(error, 0);
  }
  // The longest name that fits still gets a temporary name that fits.
  std::optional<PartialFile> longest = PartialFile::create(folder.path(), std::string(255, 'b'));
  ASSERT_TRUE(longest);
  EXPECT_LE(longest->temporaryPath().filename().string().size(), 255u);
  EXPECT_TRUE(longest->commit());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / std::string(255, 'b')));

  int error = 0;
  EXPECT_FALSE(PartialFile::create(folder.path() / "missing", "a.mp4", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(folder.names().size(), 1u);
}

TEST(PartialFileTest, ACommitThatCannotReplaceTheTargetLeavesNothingBehind) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "taken.mp4");
  std::filesystem::create_directory(folder.path() / "taken.mp4" / "inside");
  std::optional<PartialFile> file = PartialFile::create(folder.path(), "taken.mp4");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("data"));
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.mp4"});
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken.mp4"));
}

}  // namespace
}  // namespace quelvo
