/*
 * Tests the platform file layer against real files in a throwaway temporary folder: creating files
 * that must not already exist, reading them back, moving with and without replacing, removing,
 * checking whether a folder accepts new files, and converting names between UTF-8 and paths. Each
 * test builds a ScratchFolder, writes its inputs through writeFile (create, write, finish) and
 * checks contents through readAll, so the write path and the read path are checked against each
 * other. One test starts eight threads that move prepared files onto one name at once. Tests that
 * only build on Windows cover paths beyond the old length limit and a file that is still being
 * written.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/start_gate.h"

namespace quelvo::platform {
namespace {

// A fresh folder of this test's own, made with the standard library alone so that the test runs
// the same on every platform; removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    // Two random_device draws make up the folder name, so test processes running side by side get
    // different folders; create_directories without an error_code throws if the folder cannot be
    // made, which fails the test that built it.
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quelvo-files-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing, because an exception leaving a
    // destructor ends the program; a folder that cannot be removed is simply left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copies are deleted so that two objects never both remove the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The ASSERT_ macros return only from this void helper, not from the calling test, so a failed
// write is reported here and the caller carries on.
void writeFile(const std::filesystem::path& path, const std::string& content) {
  FileResult<NewFile> file = NewFile::create(path);
  ASSERT_TRUE(file) << path;
  ASSERT_TRUE(file->write(content));
  // finish is called before returning; on Windows a file still being written cannot be opened for
  // reading (see AFileBeingWrittenIsClosedToOthers), so readAll would otherwise fail.
  ASSERT_TRUE(file->finish());
}

std::string readAll(const std::filesystem::path& path) {
  std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path);
  if (!file) return "<none>";
  std::string out;
  std::vector<char> buffer(7);  // Small, so that reading takes several rounds.
  for (;;) {
    // With 7-byte reads the 100000-byte file below takes 14286 reads that return data, then one
    // that returns 0.
    const std::optional<std::size_t> got = file->read(buffer);
    if (!got) return "<error>";
    if (*got == 0) return out;
    out.append(buffer.data(), *got);
  }
}

// A second create on an existing name fails with kExists and leaves the first content alone. A
// missing parent folder gives kFolderUnusable, so the parent is not created on the caller's
// behalf.
TEST(FilesTest, ANewFileIsNeverOneThatExists) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / "a.mp4";
  writeFile(path, "first");
  FileResult<NewFile> again = NewFile::create(path);
  EXPECT_FALSE(again);
  EXPECT_EQ(again.error(), FileError::kExists);
  EXPECT_EQ(readAll(path), "first");
  EXPECT_EQ(NewFile::create(folder.path() / "missing" / "a.mp4").error(),
            FileError::kFolderUnusable);
}

TEST(FilesTest, ReadsBackWhatWasWrittenAndTellsItsSize) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / "data";
  std::string content;
  // Because 7 is odd, i * 7 taken mod 256 covers every byte value in each run of 256, so the data
  // includes zero bytes and bytes above 0x7F.
  for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i * 7));
  writeFile(path, content);
  std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), content.size());
  // EXPECT_TRUE on == keeps a failure from printing two strings of 100000 bytes.
  EXPECT_TRUE(readAll(path) == content);
  // A folder is not a file to read.
  EXPECT_FALSE(ReadOnlyFile::open(folder.path()));
  EXPECT_FALSE(ReadOnlyFile::open(folder.path() / "missing"));
}

TEST(FilesTest, MovesReplaceOnlyWhenAskedTo) {
  ScratchFolder folder;
  const std::filesystem::path target = folder.path() / "t.mp4";
  const std::filesystem::path first = folder.path() / "first.part";
  const std::filesystem::path second = folder.path() / "second.part";
  writeFile(first, "first");
  writeFile(second, "second");

  // The first move to a free name succeeds and takes the source away.
  EXPECT_EQ(moveFileWithoutReplacing(first, target), FileError::kNone);
  EXPECT_FALSE(std::filesystem::exists(first));
  // The target now exists, so a move that must not replace it fails with kExists, and the target
  // keeps its old content.
  EXPECT_EQ(moveFileWithoutReplacing(second, target), FileError::kExists);
  EXPECT_EQ(readAll(target), "first");
  EXPECT_EQ(readAll(second), "second") << "the loser keeps its own file";

  EXPECT_EQ(replaceFile(second, target), FileError::kNone);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(readAll(target), "second");
  // second was already moved away, so this only checks that the call reports some failure, not
  // which one.
  EXPECT_NE(replaceFile(second, target), FileError::kNone) << "nothing left to move";
}

TEST(FilesTest, OfWritersRacingForOneNameExactlyOneWins) {
  constexpr int kWriters = 8;
  constexpr int kRounds = 50;
  // Fifty rounds, each in a fresh folder, give the race many chances to show two winners or none.
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ScratchFolder folder;
    const std::filesystem::path target = folder.path() / "same.mp4";
    for (int writer = 0; writer < kWriters; ++writer) {
      // Each writer has its own source file, named by its number, holding text that names it, so
      // the target's content shows which move won.
      writeFile(folder.path() / std::to_string(writer), "writer " + std::to_string(writer));
    }
    testing::StartGate start(kWriters);
    // Each thread writes only its own slot, so no lock is needed; the results are read only after
    // every join.
    std::vector<FileError> results(kWriters);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
      threads.emplace_back([&, writer] {
        // All eight threads wait at the gate first, so the moves begin close together rather than
        // one after another.
        start.arriveAndWait();
        results[writer] = moveFileWithoutReplacing(folder.path() / std::to_string(writer), target);
      });
    }
    for (std::thread& thread : threads) thread.join();
    const auto winner = std::find(results.begin(), results.end(), FileError::kNone);
    ASSERT_NE(winner, results.end());
    EXPECT_EQ(std::count(results.begin(), results.end(), FileError::kNone), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), FileError::kExists), kWriters - 1);
    // The winner's index is also its source file's name, so the target must hold that writer's
    // text.
    const int won = static_cast<int>(winner - results.begin());
    EXPECT_EQ(readAll(target), "writer " + std::to_string(won));
    // A losing move must leave its source file in place with its own content.
    for (int writer = 0; writer < kWriters; ++writer) {
      if (writer != won) {
        EXPECT_EQ(readAll(folder.path() / std::to_string(writer)),
                  "writer " + std::to_string(writer));
      }
    }
  }
}

TEST(FilesTest, AFileBeingWrittenCanBeRemoved) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / "open.part";
  FileResult<NewFile> file = NewFile::create(path);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("half"));
  // Removing the path succeeds while the file is still open for writing; after close it is gone,
  // and removing it again returns false.
  EXPECT_TRUE(removeFile(path));
  file->close();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(removeFile(path));
}

TEST(FilesTest, KnowsWhereFilesCanBeCreated) {
  ScratchFolder folder;
  writeFile(folder.path() / "a-file", "");
  // An existing folder can take files. A regular file, a missing folder and an empty path cannot.
  EXPECT_TRUE(canCreateFilesIn(folder.path()));
  EXPECT_FALSE(canCreateFilesIn(folder.path() / "a-file"));
  EXPECT_FALSE(canCreateFilesIn(folder.path() / "missing"));
  EXPECT_FALSE(canCreateFilesIn(std::filesystem::path()));
  // Asking leaves nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FilesTest, NamesGoBetweenUtf8AndPathsUnchanged) {
  const std::string name = "\xE6\xA0\x87\xE9\xA2\x98 (2).mp4";  // "标题 (2).mp4"
  EXPECT_EQ(utf8FromPath(pathFromUtf8(name)), name);
  // u16string compares the path's UTF-16 form, so the test checks that the UTF-8 was decoded and
  // not just carried through byte for byte.
  EXPECT_EQ(pathFromUtf8(name).u16string(), u"\u6807\u9898 (2).mp4");
}

TEST(FilesTest, TheProgramAndDownloadFoldersAreAbsolute) {
  const std::filesystem::path program = programFolder();
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(program.is_absolute()) << program;
  EXPECT_TRUE(std::filesystem::is_directory(program)) << program;
  // The download folder may be empty when none is available, so it is checked only when one is
  // given.
  const std::filesystem::path downloads = userDownloadFolder();
  if (!downloads.empty()) {
    EXPECT_TRUE(downloads.is_absolute()) << downloads;
  }
}

#ifdef _WIN32

TEST(FilesWindowsTest, TheProgramFolderHoldsThisProgram) {
  // The program folder must be the folder of the running test executable.
  EXPECT_TRUE(std::filesystem::is_regular_file(programFolder() / L"platform_tests.exe"))
      << programFolder();
}

TEST(FilesWindowsTest, PathsBeyondTheOldLimitWork) {
  ScratchFolder folder;
  // Four levels of 100 characters: far beyond 260 characters in all.
  std::filesystem::path deep = folder.path();
  // L'a' + level names the four levels with runs of a, b, c and d: 400 characters plus separators
  // under the scratch folder.
  for (int level = 0; level < 4; ++level) deep /= std::wstring(100, L'a' + level);
  std::error_code error;
  std::filesystem::create_directories(L"\\\\?\\" + deep.wstring(), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(canCreateFilesIn(deep));
  // A long name of characters outside ASCII (not longer: Wine keeps names in its host's file
  // system, which counts bytes of UTF-8).
  const std::filesystem::path name = pathFromUtf8([] {
    std::string utf8;
    // Eighty copies of a three-byte sequence plus ".mp4" make a 244-byte UTF-8 name.
    for (int i = 0; i < 80; ++i) utf8 += "\xE4\xB8\xAD";
    return utf8 + ".mp4";
  }());
  // The same ".part" name is written twice: after the first move it no longer exists, so the
  // second writeFile can create it again.
  const std::filesystem::path part = deep / L".part";
  writeFile(part, "deep");
  EXPECT_EQ(moveFileWithoutReplacing(part, deep / name), FileError::kNone);
  EXPECT_EQ(readAll(deep / name), "deep");
  writeFile(part, "deeper");
  // The refused move leaves part in place, so replaceFile can then move it over the existing name.
  EXPECT_EQ(moveFileWithoutReplacing(part, deep / name), FileError::kExists);
  EXPECT_EQ(replaceFile(part, deep / name), FileError::kNone);
  EXPECT_EQ(readAll(deep / name), "deeper");
  EXPECT_TRUE(removeFile(deep / name));
}

TEST(FilesWindowsTest, AFileBeingWrittenIsClosedToOthers) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / L"open.part";
  FileResult<NewFile> file = NewFile::create(path);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("half"));
  // While the writer still holds the file, opening it for reading fails; once finish returns it
  // reads back whole.
  EXPECT_FALSE(ReadOnlyFile::open(path)) << "nobody reads a file half written";
  EXPECT_TRUE(file->finish());
  EXPECT_EQ(readAll(path), "half");
}

#endif

}  // namespace
}  // namespace quelvo::platform
