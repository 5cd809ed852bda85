#include "download/media_downloader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "download/result_block.h"
#include "support/gbk.h"
#include "support/printers.h"
#include "support/stand_in_services.h"
#include "support/temp_folder.h"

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
  FakeHost(Text box, bool musicOnly, std::filesystem::path folder)
      : box_(std::move(box)), musicOnly_(musicOnly), folder_(std::move(folder)) {}

  Text boxText() override {
    std::lock_guard lock(mutex_);
    ++boxReads_;
    return box_;
  }
  bool musicOnly() override { return musicOnly_; }
  std::filesystem::path outputFolder() override { return folder_; }
  void playSound(Sound sound) override {
    std::lock_guard lock(mutex_);
    sounds_.push_back(sound);
  }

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
    services_.setMedia("/files/clip.mp4", testing::mediaPattern("clip", 0, 300000));
    services_.setMedia("/files/song.mp3", "ID3 song bytes");
    services_.setMedia("/files/empty.mp4", "");
  }

  StandInServices services_;
  TempFolder folder_;
};

TEST_F(MediaDownloaderTest, SavesTheChosenMediaUnderTheCleanedTitle) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    services_.clearRequests();
    FakeHost host(makeResultBlock(c.title, Text("https://media.example/files/clip.mp4#t=3"),
                                  Text("http://media.example/files/song.mp3")),
                  c.musicOnly, folder.path());
    MediaDownloader(host, services_.client());

    EXPECT_EQ(folder.names(), std::vector<std::string>{c.fileName});
    EXPECT_TRUE(readFile(folder.path() / c.fileName) == c.content);
    EXPECT_EQ(host.sounds(), Sounds{Sound::kSaved});
    EXPECT_EQ(host.boxReads(), 3);
    const auto seen = services_.requestsTo(kMediaHost);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, c.servedPath) << "fetched without the # part";
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
  }
}

TEST_F(MediaDownloaderTest, ReplacesAFileOnlyWithACompleteNewOne) {
  struct Case {
    const char* what;
    const char* address;
    const char* afterwards;
    Sound sound;
  };
  const std::string fresh = testing::mediaPattern("clip", 0, 300000);
  const Case cases[] = {
      {"a complete body", "https://media.example/files/clip.mp4", fresh.c_str(), Sound::kSaved},
      {"an error page", "https://media.example/files/missing.mp4", "old content", Sound::kFailed},
      {"a dropped connection", "https://media.example/drop/60000", "old content", Sound::kFailed},
      {"an empty body", "http://media.example/files/empty.mp4", "old content", Sound::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("abc.mp4", "old content");
    FakeHost host(makeResultBlock(Text("abc"), Text(c.address), Text()), false, folder.path());
    MediaDownloader(host, services_.client());
    EXPECT_EQ(folder.names(), std::vector<std::string>{"abc.mp4"}) << "no temporary file left";
    EXPECT_TRUE(readFile(folder.path() / "abc.mp4") == c.afterwards);
    EXPECT_EQ(host.sounds(), Sounds{c.sound});
  }

  // Without an old file, a failed fetch leaves nothing at all.
  FakeHost host(makeResultBlock(Text("abc"), Text("https://media.example/drop/60000"), Text()),
                false, folder_.path());
  MediaDownloader(host, services_.client());
  EXPECT_TRUE(folder_.names().empty());
  EXPECT_EQ(host.sounds(), Sounds{Sound::kFailed});
}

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
  folder_.write("x.mp3", "an older song");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.box, c.musicOnly, folder_.path());
    MediaDownloader(host, services_.client());
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"x.mp3", "x.mp4"}));
    EXPECT_EQ(readFile(folder_.path() / "x.mp4"), "an older video");
    EXPECT_EQ(readFile(folder_.path() / "x.mp3"), "an older song");
    EXPECT_TRUE(host.sounds().empty());
  }
  EXPECT_TRUE(services_.requests().empty());
}

TEST_F(MediaDownloaderTest, TwoDownloadsOfOneItemAtOnceLeaveOneCompleteFile) {
  constexpr std::size_t kSize = 8 << 20;
  const std::string address = "https://media.example/big/" + std::to_string(kSize);
  FakeHost host(makeResultBlock(gbk("同一个"), Text(address), Text()), false, folder_.path());
  std::thread first([&] { MediaDownloader(host, services_.client()); });
  std::thread second([&] { MediaDownloader(host, services_.client()); });
  first.join();
  second.join();

  const std::vector<std::string> names = folder_.names();
  ASSERT_EQ(names, std::vector<std::string>{"同一个.mp4"});
  const std::string saved = readFile(folder_.path() / names[0]);
  EXPECT_EQ(saved.size(), kSize);
  EXPECT_TRUE(saved == testing::mediaPattern(address.substr(address.find("/big/")), 0, kSize));
  EXPECT_EQ(host.sounds(), (Sounds{Sound::kSaved, Sound::kSaved}));
  EXPECT_EQ(services_.requestsTo(kMediaHost).size(), 2u);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(MediaDownloaderTest, SavesIntoTheDownloadFolderWhenTheOutputFolderCannotBeWritten) {
  folder_.write("not-a-folder", "");
  const std::filesystem::path downloads = folder_.path() / "home" / "Downloads";
  ScopedEnvironment xdg("XDG_DOWNLOAD_DIR", downloads.string());
  FakeHost host(makeResultBlock(Text("abc"), Text("https://media.example/files/clip.mp4"), Text()),
                false, folder_.path() / "not-a-folder");
  MediaDownloader(host, services_.client());
  EXPECT_EQ(readFile(downloads / "abc.mp4"), testing::mediaPattern("clip", 0, 300000));
  EXPECT_EQ(host.sounds(), Sounds{Sound::kSaved});
}

}  // namespace
}  // namespace quelvo
