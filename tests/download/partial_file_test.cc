#include "download/partial_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/media_file_name.h"
#include "support/gbk.h"
#include "support/start_gate.h"
#include "support/temp_folder.h"

namespace quelvo {
namespace {

using platform::FileError;
using testing::readFile;
using testing::TempFolder;

// Writes the bytes into a new partial file of the name and commits it; the path saved.
std::filesystem::path save(const std::shared_ptr<SaveSession>& session,
                           const std::filesystem::path& folder, const std::string& name,
                           const std::string& bytes) {
  PartialFile::Created file = PartialFile::create(session, folder, name);
  if (!file) return {};
  if (!file->write(bytes)) return {};
  return file->commit();
}

TEST(PartialFileTest, BecomesTheTargetOnlyWhenCommitted) {
  const auto session = SaveSession::create();
  TempFolder folder;
  folder.write("clip.mp4", "old content");

  {
    PartialFile::Created file = PartialFile::create(session, folder.path(), "clip.mp4");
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

  // A commit of the same bytes replaces the file: the same item saved again.
  PartialFile::Created file = PartialFile::create(session, folder.path(), "clip.mp4");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("old content"));
  EXPECT_EQ(file->commit(), folder.path() / "clip.mp4");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");
}

TEST(PartialFileTest, NeverReplacesAnotherFileOfTheSameName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // Name and content.
    std::string name;
    std::string content;
    std::string savedAs;  // Empty when nothing is saved.
  };
  const Case cases[] = {
      {"a free name", {}, "t.mp4", "A", "t.mp4"},
      {"the same bytes are replaced", {{"t.mp4", "A"}}, "t.mp4", "A", "t.mp4"},
      {"other bytes go beside them", {{"t.mp4", "A"}}, "t.mp4", "B", "t (2).mp4"},
      {"a longer file with the same start", {{"t.mp4", "AB"}}, "t.mp4", "A", "t (2).mp4"},
      {"an empty file there", {{"t.mp4", ""}}, "t.mp4", "A", "t (2).mp4"},
      {"the second name is taken too",
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}},
       "t.mp4",
       "C",
       "t (3).mp4"},
      {"the same bytes under the second name",
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}, {"t (3).mp4", "C"}},
       "t.mp4",
       "B",
       "t (2).mp4"},
      {"a gap in the numbers is filled",
       {{"t.mp4", "A"}, {"t (3).mp4", "C"}},
       "t.mp4",
       "D",
       "t (2).mp4"},
      {"music too", {{"song.mp3", "A"}}, "song.mp3", "B", "song (2).mp3"},
      {"a name without extension", {{"t", "A"}}, "t", "B", "t (2)"},
  };
  const auto session = SaveSession::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    std::set<std::string> expectedNames;
    for (const auto& [name, content] : c.before) {
      folder.write(name, content);
      expectedNames.insert(name);
    }
    const std::filesystem::path saved = save(session, folder.path(), c.name, c.content);
    EXPECT_EQ(saved, folder.path() / c.savedAs);
    expectedNames.insert(c.savedAs);
    EXPECT_EQ(folder.names(), std::vector<std::string>(expectedNames.begin(), expectedNames.end()))
        << "no temporary file left";
    EXPECT_EQ(readFile(folder.path() / c.savedAs), c.content);
    for (const auto& [name, content] : c.before) {
      if (name != c.savedAs) {
        EXPECT_EQ(readFile(folder.path() / name), content) << name;
      }
    }
  }
}

TEST(PartialFileTest, TwoWritersOfOneNameNeverShareATemporaryFile) {
  const auto session = SaveSession::create();
  TempFolder folder;
  PartialFile::Created first = PartialFile::create(session, folder.path(), "a.mp3");
  PartialFile::Created second = PartialFile::create(session, folder.path(), "a.mp3");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->temporaryPath(), second->temporaryPath());
  EXPECT_TRUE(first->write("first"));
  EXPECT_TRUE(second->write("second"));
  EXPECT_EQ(first->commit(), folder.path() / "a.mp3");
  EXPECT_EQ(second->commit(), folder.path() / "a (2).mp3");
  EXPECT_EQ(readFile(folder.path() / "a.mp3"), "first");
  EXPECT_EQ(readFile(folder.path() / "a (2).mp3"), "second");
  EXPECT_EQ(folder.names().size(), 2u);
}

TEST(PartialFileTest, WritersFinishingAtOnceWithOneNameLoseNoFile) {
  constexpr int kWriters = 8;
  constexpr int kRounds = 20;
  const auto session = SaveSession::create();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TempFolder folder;
    // Writers 0 and 1 hold the same bytes, as two saves of one item; the others differ.
    auto contentOf = [](int writer) { return "item " + std::to_string(writer < 2 ? 0 : writer); };
    testing::StartGate ready(kWriters);
    std::vector<std::filesystem::path> saved(kWriters);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
      threads.emplace_back([&, writer] {
        PartialFile::Created file = PartialFile::create(session, folder.path(), "same.mp4");
        const bool written = file && file->write(contentOf(writer));
        ready.arriveAndWait();
        if (written) saved[writer] = file->commit();
      });
    }
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> contents;
    for (int writer = 0; writer < kWriters; ++writer) {
      ASSERT_FALSE(saved[writer].empty()) << writer;
      EXPECT_EQ(readFile(saved[writer]), contentOf(writer)) << writer;
    }
    for (const std::string& name : folder.names()) contents.insert(readFile(folder.path() / name));
    // Every distinct content is on disk, and the two equal ones share one file.
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters - 1));
    EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(kWriters - 1));
  }
}

TEST(PartialFileTest, FilesGivenUpAreRemovedAndNeverCommitted) {
  const auto session = SaveSession::create();
  TempFolder folder;
  folder.write("clip.mp4", "old content");
  PartialFile::Created running = PartialFile::create(session, folder.path(), "clip.mp4");
  PartialFile::Created other = PartialFile::create(session, folder.path(), "song.mp3");
  ASSERT_TRUE(running && other);
  EXPECT_TRUE(running->write("half of it"));
  EXPECT_EQ(folder.names().size(), 3u);

  // A file of another session is not the program's to give up.
  const auto otherSession = SaveSession::create();
  PartialFile::Created elsewhere = PartialFile::create(otherSession, folder.path(), "x.mp4");
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere->write("x"));

  // The program leaves while both are being written: both temporary files go at once. (On
  // Windows the name of a file removed while open may stay until it is closed, at the latest when
  // the process ends.)
  session->abandonAll();
#ifndef _WIN32
  EXPECT_EQ(folder.names().size(), 2u);
#endif
  // Their writers go on unaware; nothing they do later brings a file back or replaces one.
  EXPECT_TRUE(running->write(" and the rest"));
  EXPECT_TRUE(running->commit().empty());
  other->discard();
  // Nor can a download that starts only now leave a file behind.
  EXPECT_EQ(PartialFile::create(session, folder.path(), "late.mp4").error(), FileError::kOther);

  EXPECT_EQ(elsewhere->commit(), folder.path() / "x.mp4");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"clip.mp4", "x.mp4"}));
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");
}

TEST(PartialFileTest, RefusesWhatCannotBeAFileName) {
  const auto session = SaveSession::create();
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
      {"a zero byte", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PartialFile::create(session, folder.path(), c.name).error(), FileError::kInvalidName);
  }
  // The longest name that fits still gets a temporary name that fits.
  PartialFile::Created longest = PartialFile::create(session, folder.path(), std::string(255, 'b'));
  ASSERT_TRUE(longest);
  EXPECT_LE(longest->temporaryPath().filename().string().size(), 255u);
  EXPECT_TRUE(longest->write("b"));
  EXPECT_FALSE(longest->commit().empty());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / std::string(255, 'b')));

  EXPECT_EQ(PartialFile::create(session, folder.path() / "missing", "a.mp4").error(),
            FileError::kFolderUnusable);
  EXPECT_EQ(PartialFile::create(session, std::filesystem::path(), "a.mp4").error(),
            FileError::kFolderUnusable);
  EXPECT_EQ(PartialFile::create(nullptr, folder.path(), "a.mp4").error(), FileError::kOther);
  EXPECT_EQ(folder.names().size(), 1u);
}

TEST(PartialFileTest, AFolderInTheWayIsLeftAndTheFileSavedBesideIt) {
  const auto session = SaveSession::create();
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "taken.mp4");
  std::filesystem::create_directory(folder.path() / "taken.mp4" / "inside");
  EXPECT_EQ(save(session, folder.path(), "taken.mp4", "data"), folder.path() / "taken (2).mp4");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"taken (2).mp4", "taken.mp4"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken.mp4" / "inside"));
}

TEST(PartialFileTest, ATemporaryFileThatVanishedSavesNothing) {
  const auto session = SaveSession::create();
  TempFolder folder;
  folder.write("clip.mp4", "old content");
  PartialFile::Created file = PartialFile::create(session, folder.path(), "clip.mp4");
  ASSERT_TRUE(file);
  // Removed by someone else while it is written: the commit finds nothing to move.
  std::filesystem::remove(file->temporaryPath());
  EXPECT_TRUE(file->write("new content"));
  EXPECT_TRUE(file->commit().empty());
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "old content");
}

TEST(PartialFileTest, TheSameBytesAreSavedWhileAPlayerHasTheFileOpen) {
  const auto session = SaveSession::create();
  TempFolder folder;
  EXPECT_EQ(save(session, folder.path(), "clip.mp4", "bytes"), folder.path() / "clip.mp4");
  // Open for reading as a player holds it, which on Windows keeps it from being replaced.
  std::optional<platform::ReadOnlyFile> player =
      platform::ReadOnlyFile::open(folder.path() / "clip.mp4");
  ASSERT_TRUE(player);
  EXPECT_EQ(save(session, folder.path(), "clip.mp4", "bytes"), folder.path() / "clip.mp4");
  EXPECT_EQ(save(session, folder.path(), "clip.mp4", "other"), folder.path() / "clip (2).mp4");
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"clip (2).mp4", "clip.mp4"}));
  EXPECT_EQ(readFile(folder.path() / "clip.mp4"), "bytes");
}

#ifdef _WIN32

// The whole file through the platform layer, which takes paths beyond 260 characters.
std::string readLong(const std::filesystem::path& path) {
  std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
  std::string out;
  std::vector<char> buffer(4096);
  while (file) {
    const std::optional<std::size_t> got = file->read(buffer);
    if (!got || *got == 0) break;
    out.append(buffer.data(), *got);
  }
  return out;
}

// Names made under the Windows rules are ones that Windows keeps as they are: each is saved, a
// second item of the name goes beside it and the first item saved again replaces its own file.
TEST(PartialFileWindowsTest, SavesUnderWindowsNamesWithoutOverwriting) {
  struct Case {
    const char* what;
    Text title;
  };
  const Case cases[] = {
      {"a device name", Text("CON")},
      {"a device name before a dot", Text("nul.x")},
      {"a numbered port", Text("com7")},
      {"a dot and a space at the end of the title", Text("a. ")},
      // In ASCII, since Wine keeps names in its host's file system, which counts bytes.
      {"the longest name", Text(std::string(300, 'a'))},
      {"Chinese", testing::gbk("\xE6\xA0\x87\xE9\xA2\x98")},
  };
  const auto session = SaveSession::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string name = mediaFileName(c.title, ".mp4", "video");
    const std::filesystem::path first = folder.path() / platform::pathFromUtf8(name);
    const std::filesystem::path second =
        folder.path() / platform::pathFromUtf8(numberedFileName(name, 2));
    EXPECT_EQ(save(session, folder.path(), name, "one"), first);
    EXPECT_EQ(save(session, folder.path(), name, "two"), second);
    EXPECT_EQ(save(session, folder.path(), name, "one"), first);
    EXPECT_EQ(readLong(first), "one");
    EXPECT_EQ(readLong(second), "two");
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      static_cast<void>(entry);
      ++entries;
    }
    EXPECT_EQ(entries, 2u) << "no temporary file left";
  }
}

#endif

}  // namespace
}  // namespace quelvo
