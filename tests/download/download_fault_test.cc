// Fault injection against the download: MediaDownloader, through its real media fetch, saving
// from a loopback server that misbehaves on purpose (support/misbehaving_server.h), for a
// stand-in of the window (DownloadHost).
//
// What the faults prove:
// - a server that never reads or answers, stalls in the header or after it, cuts the body,
//   redirects to itself forever, never ends its header or shows a bad certificate ends the
//   download within the stall limit with the error tone, and nothing on disk changes: an
//   existing file keeps its exact content (it is not even replaced by a copy), no file appears
//   where there was none, and no temporary ".part" file stays behind; two such downloads at
//   once behave alike;
// - an answer whose length is shorter than what the server sent saves what the length
//   announced and nothing of the bytes behind it (beside the old file of that name, which holds
//   other bytes and stays), also when they follow a redirect; a gzip
//   body that nobody asked for is saved as sent, not decoded; 10,000 Set-Cookie lines do not
//   keep a file from being saved;
// - a body without end goes to disk piece by piece: the process's memory stays flat while
//   64 MB stream in, and the unfinished file is removed when the stream stalls.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/media_downloader.h"
#include "download/result_block.h"
#include "support/http_fixture.h"
#include "support/misbehaving_server.h"
#include "support/printers.h"
#include "support/temp_folder.h"

namespace quelvo {
namespace {

using testing::HttpTest;
using testing::kFaultBody;
using testing::kNextBody;
using testing::MisbehavingServer;
using testing::Misbehaviour;
using testing::readFile;
using testing::TempFolder;
using Clock = std::chrono::steady_clock;
using Sounds = std::vector<Sound>;

constexpr std::chrono::milliseconds kStallLimit{500};
// Far above the stall limit: a download that takes longer has hung.
constexpr std::chrono::seconds kHangLimit{10};

// Every byte value, so that any change to the old file shows.
const std::string kOldContent = [] {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}();

// The window as the download sees it: a box holding one block, the music-only box unchecked,
// and the sounds it was asked to play.
class StandInHost : public DownloadHost {
 public:
  StandInHost(const std::string& videoAddress, std::filesystem::path folder)
      : box_(makeResultBlock(Text("clip"), Text(videoAddress), Text())),
        folder_(std::move(folder)) {}

  Text boxText() override { return box_; }
  bool musicOnly() override { return false; }
  std::filesystem::path outputFolder() override { return folder_; }
  void playSound(Sound sound) override {
    std::lock_guard lock(mutex_);
    sounds_.push_back(sound);
  }
  Sounds sounds() {
    std::lock_guard lock(mutex_);
    return sounds_;
  }

 private:
  const Text box_;
  const std::filesystem::path folder_;
  std::mutex mutex_;
  Sounds sounds_;
};

// The file's identity on its volume (its inode), 0 when it cannot be read: a file replaced by
// another of the same name has a new one.
#ifdef _WIN32
std::uint64_t inodeOf(const std::filesystem::path& path) {
  struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
  };
  const HANDLE opened = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 0;
  const std::unique_ptr<void, HandleCloser> file(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return 0;
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}
#else
std::uint64_t inodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}
#endif

class DownloadFaultTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    setStallLimit(kStallLimit);
  }
};

TEST_F(DownloadFaultTest, AFaultChangesNothingOnDiskAndPlaysTheErrorTone) {
  struct Case {
    const char* name;
    Misbehaviour how;
  };
  const Case cases[] = {
      {"never reads", Misbehaviour::kNeverReads},
      {"never answers", Misbehaviour::kNeverAnswers},
      {"half a header, then silence", Misbehaviour::kHalfHeaderThenStalls},
      {"a header, then silence", Misbehaviour::kHeaderThenStalls},
      {"chunk cut half way", Misbehaviour::kChunkCutHalfWay},
      {"length beyond the body", Misbehaviour::kLengthBeyondBody},
      {"redirects to itself", Misbehaviour::kRedirectsToItself},
      {"a header without end", Misbehaviour::kEndlessHeader},
      {"expired certificate", Misbehaviour::kExpiredCertificate},
      {"self-signed certificate", Misbehaviour::kSelfSignedCertificate},
      {"another host's certificate", Misbehaviour::kOtherHostCertificate},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    MisbehavingServer server(c.how, std::uint64_t{16} << 20);
    ASSERT_TRUE(server.listening());
    const std::string address = server.url("/media/clip.mp4");
    // Two downloads at once on threads of their own, as auto download runs them: one over an
    // existing file, one into an empty folder.
    TempFolder withOld;
    TempFolder empty;
    withOld.write("clip.mp4", kOldContent);
    const std::uint64_t oldInode = inodeOf(withOld.path() / "clip.mp4");
    StandInHost overOld(address, withOld.path());
    StandInHost intoEmpty(address, empty.path());

    const Clock::time_point start = Clock::now();
    std::thread first([&] { MediaDownloader(overOld, client(), SaveSession::create()); });
    std::thread second([&] { MediaDownloader(intoEmpty, client(), SaveSession::create()); });
    first.join();
    second.join();
    EXPECT_LT(Clock::now() - start, kHangLimit);

    EXPECT_EQ(withOld.names(), std::vector<std::string>{"clip.mp4"}) << "no temporary file left";
    EXPECT_TRUE(readFile(withOld.path() / "clip.mp4") == kOldContent);
    EXPECT_EQ(inodeOf(withOld.path() / "clip.mp4"), oldInode) << "the old file was replaced";
    EXPECT_TRUE(empty.names().empty());
    EXPECT_EQ(overOld.sounds(), Sounds{Sound::kFailed});
    EXPECT_EQ(intoEmpty.sounds(), Sounds{Sound::kFailed});
  }
}

TEST_F(DownloadFaultTest, SavesWhatTheAnswerAnnouncedAsSent) {
  struct Case {
    const char* name;
    Misbehaviour how;
    std::string saved;
  };
  const Case cases[] = {
      // The bytes behind the length are neither body nor the next response.
      {"length short of the body", Misbehaviour::kLengthShortOfBody, std::string(kFaultBody)},
      {"short length on a redirect", Misbehaviour::kShortRedirect, std::string(kNextBody)},
      // Not decoded: the file holds the gzip member itself.
      {"gzip unasked", Misbehaviour::kGzipUnasked, testing::gzipStored(kFaultBody)},
      {"10,000 Set-Cookie lines", Misbehaviour::kManySetCookies, std::string(kFaultBody)},
  };
  for (const Case& c : cases) {
    // Certificate faults need a TLS server; the Windows tests have none.
    if (!testing::faultAvailable(c.how)) continue;
    SCOPED_TRACE(c.name);
    MisbehavingServer server(c.how);
    ASSERT_TRUE(server.listening());
    TempFolder folder;
    folder.write("clip.mp4", kOldContent);
    StandInHost host(server.url("/media/clip.mp4"), folder.path());
    const Clock::time_point start = Clock::now();
    MediaDownloader(host, client(), SaveSession::create());
    EXPECT_LT(Clock::now() - start, kHangLimit);
    // Saved beside the old file, whose content differs, which stays as it was.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"clip (2).mp4", "clip.mp4"}));
    EXPECT_EQ(Bytes(readFile(folder.path() / "clip (2).mp4")), Bytes(c.saved));
    EXPECT_TRUE(readFile(folder.path() / "clip.mp4") == kOldContent);
    EXPECT_EQ(host.sounds(), Sounds{Sound::kSaved});
  }
}

TEST_F(DownloadFaultTest, ABodyWithoutEndGoesToDiskNotToMemoryAndIsRemovedWhenItStalls) {
  constexpr std::uint64_t kStreamed = std::uint64_t{64} << 20;
  constexpr long kAllowedGrowthKib = 24 * 1024;
  MisbehavingServer server(Misbehaviour::kStreamsForever, kStreamed);
  ASSERT_TRUE(server.listening());
  TempFolder folder;
  folder.write("clip.mp4", kOldContent);
  // Once before measuring, so that what the first download sets up for good is not counted.
  {
    MisbehavingServer cut(Misbehaviour::kLengthBeyondBody);
    StandInHost warmUp(cut.url("/warm-up.mp4"), folder.path());
    MediaDownloader(warmUp, client(), SaveSession::create());
  }

  StandInHost host(server.url("/endless.mp4"), folder.path());
  ASSERT_TRUE(testing::resetPeakResident());
  const long before = testing::residentKib();
  const Clock::time_point start = Clock::now();
  MediaDownloader(host, client(), SaveSession::create());
  const Clock::duration elapsed = Clock::now() - start;
  const long peak = testing::peakResidentKib();

  EXPECT_LT(elapsed, kHangLimit);
  EXPECT_GE(server.bytesSent(), kStreamed) << "the whole stream went out";
  ASSERT_GT(before, 0);
  EXPECT_LT(peak - before, kAllowedGrowthKib) << "before " << before << " KiB, peak " << peak;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"}) << "no temporary file left";
  EXPECT_TRUE(readFile(folder.path() / "clip.mp4") == kOldContent);
  EXPECT_EQ(host.sounds(), Sounds{Sound::kFailed});
}

}  // namespace
}  // namespace quelvo
