/*
 * Runs MediaDownloader end to end against the services_ client and checks what lands on disk,
 * which sounds are played and which requests the media host sees. Each test builds a FakeHost from
 * a result block, a music-only flag and an output folder, then constructs a MediaDownloader over
 * it with a SaveSession. The download has finished by the end of that statement, since every check
 * follows it directly. The fixture registers the served media in SetUp. Tests that fetch over TLS
 * skip when noTlsServerReason gives a reason. The concurrent tests share one host or one session
 * between threads, so FakeHost guards its counters with a mutex.
 */
#include "download/media_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "download/result_block.h"
#include "support/gbk.h"
#include "support/printers.h"
#include "support/stand_in_services.h"
#include "support/temp_folder.h"
#include "support/test_certificates.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::kMediaHost;
using testing::readFile;
using testing::StandInServices;
using testing::TempFolder;

// The window's side of the download, as a test sees it.
class FakeHost : public DownloadHost {
 public:
  // The box text, flag and folder are fixed here and never change, so only the sound list and the
  // read counter need the lock.
  FakeHost(Text box, bool musicOnly, std::filesystem::path folder)
      : box_(std::move(box)), musicOnly_(musicOnly), folder_(std::move(folder)) {}

  // Counts every read so a test can check how often the downloader consults the box during one
  // download.
  Text boxText() override {
    std::lock_guard lock(mutex_);
    ++boxReads_;
    return box_;
  }
  bool musicOnly() override { return musicOnly_; }
  std::filesystem::path outputFolder() override { return folder_; }
  // Records sounds in the order they are played; two threads may call this at once when they share
  // one host.
  void playSound(Sound sound) override {
    std::lock_guard lock(mutex_);
    sounds_.push_back(sound);
  }

  // Returns a copy taken under the lock, so a caller never reads the vector while another thread
  // appends to it.
  std::vector<Sound> sounds() {
    std::lock_guard lock(mutex_);
    return sounds_;
  }
  int boxReads() {
    std::lock_guard lock(mutex_);
    return boxReads_;
  }

 private:
  std::mutex mutex_;
  Text box_;
  bool musicOnly_;
  std::filesystem::path folder_;
  std::vector<Sound> sounds_;
  int boxReads_ = 0;
};

using Sounds = std::vector<Sound>;

class MediaDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(services_.error(), "");
    ASSERT_FALSE(folder_.path().empty());
    // Served bodies keyed by path: a generated pattern of 300000 bytes, a short music body, and an
    // empty body that must count as a failure.
    services_.setMedia("/files/clip.mp4", testing::mediaPattern("clip", 0, 300000));
    services_.setMedia("/files/song.mp3", "ID3 song bytes");
    services_.setMedia("/files/empty.mp4", "");
  }

  StandInServices services_;
  TempFolder folder_;
};

TEST_F(MediaDownloaderTest, SavesTheChosenMediaUnderTheCleanedTitle) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    Text title;
    bool musicOnly;
    const char* fileName;
    const char* servedPath;
    std::string content;
  };
  const Case cases[] = {
      {"the video", Text("a/b:c"), false, "abc.mp4", "/files/clip.mp4",
       testing::mediaPattern("clip", 0, 300000)},
      {"the music", gbk("歌声@抖音小助手?"), true, "歌声.mp3", "/files/song.mp3", "ID3 song bytes"},
  };
  // Each case uses its own folder and clears the recorded requests, so the single-request check
  // below sees only this case's fetch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    services_.clearRequests();
    // The block carries both a video address with a fragment and a music address; the musicOnly
    // flag picks which one is fetched, and the title "a/b:c" is cleaned to "abc".
    FakeHost host(makeResultBlock(c.title, Text("https://media.example/files/clip.mp4#t=3"),
                                  Text("http://media.example/files/song.mp3")),
                  c.musicOnly, folder.path());
    MediaDownloader(host, services_.client(), SaveSession::create());

    EXPECT_EQ(folder.names(), std::vector<std::string>{c.fileName});
    EXPECT_TRUE(readFile(folder.file(c.fileName)) == c.content);
    EXPECT_EQ(host.sounds(), Sounds{Sound::kSaved});
    // The downloader reads the box text three times during one successful download, no more and no
    // fewer.
    EXPECT_EQ(host.boxReads(), 3);
    const auto seen = services_.requestsTo(kMediaHost);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, c.servedPath) << "fetched without the # part";
    // Requests go out as HTTP/1.0 on both the https and the http address.
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
  }
}

TEST_F(MediaDownloaderTest, SavesOnlyACompleteNewOneAndNeverOverAnotherFile) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* address;
    std::string old;
    std::vector<std::string> names;
    const char* savedAs;  // Null when nothing is saved.
    Sound sound;
  };
  const std::string fresh = testing::mediaPattern("clip", 0, 300000);
  // Equal bytes replace the old file in place, other bytes go to "abc (2).mp4", and every failed
  // fetch leaves the old file untouched and no temporary file behind.
  const Case cases[] = {
      {"the same item again",
       "https://media.example/files/clip.mp4",
       fresh,
       {"abc.mp4"},
       "abc.mp4",
       Sound::kSaved},
      {"another item of the same title",
       "https://media.example/files/clip.mp4",
       "old content",
       {"abc (2).mp4", "abc.mp4"},
       "abc (2).mp4",
       Sound::kSaved},
      {"an error page",
       "https://media.example/files/missing.mp4",
       "old content",
       {"abc.mp4"},
       nullptr,
       Sound::kFailed},
      {"a dropped connection",
       "https://media.example/drop/60000",
       "old content",
       {"abc.mp4"},
       nullptr,
       Sound::kFailed},
      {"an empty body",
       "http://media.example/files/empty.mp4",
       "old content",
       {"abc.mp4"},
       nullptr,
       Sound::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("abc.mp4", c.old);
    FakeHost host(makeResultBlock(Text("abc"), Text(c.address), Text()), false, folder.path());
    MediaDownloader(host, services_.client(), SaveSession::create());
    EXPECT_EQ(folder.names(), c.names) << "no temporary file left";
    // This holds in every case: in the first case the old content equals the fresh bytes, so
    // replacing it leaves the same content.
    EXPECT_TRUE(readFile(folder.path() / "abc.mp4") == c.old);
    if (c.savedAs) {
      EXPECT_TRUE(readFile(folder.path() / c.savedAs) == fresh);
    }
    EXPECT_EQ(host.sounds(), Sounds{c.sound});
  }

  // Without an old file, a failed fetch leaves nothing at all.
  FakeHost host(makeResultBlock(Text("abc"), Text("https://media.example/drop/60000"), Text()),
                false, folder_.path());
  // Uses the fixture's folder_, which starts empty, so the failed fetch must leave it empty.
  MediaDownloader(host, services_.client(), SaveSession::create());
  EXPECT_TRUE(folder_.names().empty());
  EXPECT_EQ(host.sounds(), Sounds{Sound::kFailed});
}

// Needs no TLS skip, because no case reaches the network at all.
TEST_F(MediaDownloaderTest, AnEmptyAddressFetchesWritesAndPlaysNothing) {
  struct Case {
    const char* what;
    Text box;
    bool musicOnly;
  };
  const Case cases[] = {
      {"a Xigua block with music only",
       makeXiguaResultBlock(Text("x"), Text("http://media.example/files/clip.mp4")), true},
      {"a Douyin block whose redirect failed",
       makeResultBlock(Text("x"), Text(), Text("http://media.example/files/song.mp3")), false},
      {"an empty box", Text(), false},
      {"a text without labels", Text("http://media.example/files/clip.mp4"), false},
  };
  // Files of the names the blocks would save under are there already and stay as they are.
  folder_.write("x.mp4", "an older video");
  // These files would be overwritten if any case wrongly saved under its title "x".
  folder_.write("x.mp3", "an older song");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.box, c.musicOnly, folder_.path());
    MediaDownloader(host, services_.client(), SaveSession::create());
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"x.mp3", "x.mp4"}));
    EXPECT_EQ(readFile(folder_.path() / "x.mp4"), "an older video");
    EXPECT_EQ(readFile(folder_.path() / "x.mp3"), "an older song");
    EXPECT_TRUE(host.sounds().empty());
  }
  // Checked once after all cases, so this proves that not one of the four boxes led to a request.
  EXPECT_TRUE(services_.requests().empty());
}

TEST_F(MediaDownloaderTest, TwoDownloadsOfOneItemAtOnceLeaveOneCompleteFile) {
  if (const char* why = testing::noTlsServerReason()) GTEST_SKIP() << why;
  // 8 << 20 is 8388608 bytes, large enough that the two downloads overlap in time.
  constexpr std::size_t kSize = 8 << 20;
  const std::string address = "https://media.example/big/" + std::to_string(kSize);
  FakeHost host(makeResultBlock(gbk("同一个"), Text(address), Text()), false, folder_.path());
  // Both threads share one host, which is why FakeHost locks its sound list and read counter.
  std::thread first([&] { MediaDownloader(host, services_.client(), SaveSession::create()); });
  std::thread second([&] { MediaDownloader(host, services_.client(), SaveSession::create()); });
  first.join();
  second.join();

  const std::vector<std::string> names = folder_.names();
  // Both downloads carry identical bytes, so the second replaces the first under the same name
  // rather than adding "同一个 (2).mp4".
  ASSERT_EQ(names, std::vector<std::string>{"同一个.mp4"});
  const std::string saved = readFile(folder_.file(names[0]));
  EXPECT_EQ(saved.size(), kSize);
  // The pattern is generated from the path suffix "/big/8388608", so the saved bytes must match it
  // over the whole size.
  EXPECT_TRUE(saved == testing::mediaPattern(address.substr(address.find("/big/")), 0, kSize));
  EXPECT_EQ(host.sounds(), (Sounds{Sound::kSaved, Sound::kSaved}));
  // Both downloads really fetched: the single file does not come from one skipping its request.
  EXPECT_EQ(services_.requestsTo(kMediaHost).size(), 2u);
}

using Files = std::map<std::string, std::string>;

// Maps each name in the folder to its content, so a whole folder can be compared with an expected
// map in one check.
Files filesIn(const TempFolder& folder) {
  Files files;
  for (const std::string& name : folder.names()) files[name] = readFile(folder.path() / name);
  return files;
}

TEST_F(MediaDownloaderTest, NeverDestroysAnotherItemsFile) {
  struct Case {
    const char* what;
    Files before;
    Text title;
    bool musicOnly;
    std::string body;
    bool complete;
    Files after;
    Sound sound;
  };
  // The "before" and "after" maps describe the whole folder; an interrupted download must leave it
  // exactly as it was, even when the old file holds the bytes being fetched.
  const Case cases[] = {
      {"the same item again: replaced",
       {{"t.mp4", "A"}},
       Text("t"),
       false,
       "A",
       true,
       {{"t.mp4", "A"}},
       Sound::kSaved},
      {"another item of the same title",
       {{"t.mp4", "A"}},
       Text("t"),
       false,
       "B",
       true,
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}},
       Sound::kSaved},
      {"a third item",
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}},
       Text("t"),
       false,
       "C",
       true,
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}, {"t (3).mp4", "C"}},
       Sound::kSaved},
      {"the second item again",
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}},
       Text("t"),
       false,
       "B",
       true,
       {{"t.mp4", "A"}, {"t (2).mp4", "B"}},
       Sound::kSaved},
      {"items without a title",
       {{"video.mp4", "A"}},
       Text(),
       false,
       "B",
       true,
       {{"video.mp4", "A"}, {"video (2).mp4", "B"}},
       Sound::kSaved},
      {"music without a title",
       {{"music.mp3", "A"}},
       Text("?"),
       true,
       "B",
       true,
       {{"music.mp3", "A"}, {"music (2).mp3", "B"}},
       Sound::kSaved},
      {"an interrupted download over a file",
       {{"t.mp4", "A"}},
       Text("t"),
       false,
       "BBBB",
       false,
       {{"t.mp4", "A"}},
       Sound::kFailed},
      {"an interrupted download of the same item",
       {{"t.mp4", "AAAA"}},
       Text("t"),
       false,
       "AAAA",
       false,
       {{"t.mp4", "AAAA"}},
       Sound::kFailed},
      {"an interrupted download into a free name",
       {},
       Text("t"),
       false,
       "BBBB",
       false,
       {},
       Sound::kFailed},
  };
  // One session serves every case, so the session's state carries from one case to the next.
  const auto session = SaveSession::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& [name, content] : c.before) folder.write(name, content);
    // A download that breaks off: half of the announced body, then the connection closes.
    const Text address(c.complete ? "http://media.example/files/item"
                                  : "http://media.example/drop/4");
    // The body served at "/files/item" changes per case; the same address is given as both the
    // video and the music address, so musicOnly only decides the extension and the fallback name.
    services_.setMedia("/files/item", c.body);
    FakeHost host(makeResultBlock(c.title, address, address), c.musicOnly, folder.path());
    MediaDownloader(host, services_.client(), session);
    EXPECT_EQ(filesIn(folder), c.after);
    EXPECT_EQ(host.sounds(), Sounds{c.sound});
  }
}

// Six untitled items all fall back to "video.mp4", so at most one file can hold that name and the
// others must be numbered "video (2).mp4" up to "video (6).mp4".
TEST_F(MediaDownloaderTest, ItemsOfOneTitleDownloadedAtOnceAreAllKept) {
  constexpr int kItems = 6;
  TempFolder folder;
  const auto session = SaveSession::create();
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<FakeHost>> hosts;
  for (int item = 0; item < kItems; ++item) {
    const std::string path = "/files/item" + std::to_string(item);
    services_.setMedia(path, "item " + std::to_string(item));
    hosts.push_back(std::make_unique<FakeHost>(
        makeResultBlock(Text(), Text("http://media.example" + path), Text()), false,
        folder.path()));
  }
  for (int item = 0; item < kItems; ++item) {
    // Each thread gets its own host but shares the one session, and item is captured by value so
    // each thread keeps its own index.
    threads.emplace_back([&, item] { MediaDownloader(*hosts[item], services_.client(), session); });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> contents;
  for (const auto& [name, content] : filesIn(folder)) contents.insert(content);
  // Six distinct contents on disk means no item overwrote another while the names were being
  // chosen.
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(folder.names().size(), static_cast<std::size_t>(kItems)) << "no temporary file left";
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "video.mp4"));
  EXPECT_TRUE(
      std::filesystem::exists(folder.path() / ("video (" + std::to_string(kItems) + ").mp4")));
  for (const auto& host : hosts) EXPECT_EQ(host->sounds(), Sounds{Sound::kSaved});
}

TEST_F(MediaDownloaderTest, AnOutputFolderThatCannotBeWrittenSavesNothing) {
  services_.setMedia("/v.mp4", "bytes");
  TempFolder folder;
  folder.write("not-a-folder", "");
  // A regular file, a folder that does not exist, and an empty path are each treated as unusable
  // output.
  const std::filesystem::path unusable[] = {folder.path() / "not-a-folder",
                                            folder.path() / "missing", std::filesystem::path()};
  for (const std::filesystem::path& output : unusable) {
    SCOPED_TRACE(output.string());
    FakeHost host(makeResultBlock(Text("abc"), Text("http://media.example/v.mp4"), Text()), false,
                  output);
    MediaDownloader(host, services_.client(), SaveSession::create());
    EXPECT_EQ(host.sounds(), Sounds{Sound::kFailed});
    // An empty output path must not fall back to the current working folder.
    EXPECT_FALSE(std::filesystem::exists("abc.mp4")) << "nothing in the working folder";
  }
  // The failed saves must leave no temporary file beside the plain file either.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"not-a-folder"});
}

}  // namespace
}  // namespace quelvo
