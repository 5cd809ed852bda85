/*
 * Tests WindowHandlers against a QueueWindow, where the test thread plays the window's thread. A
 * change to the box goes to the resolvers and the block they return is written back. With auto
 * download on, the download runs on a worker whose questions to the window are posted and answered
 * only when the test runs the queue. The download button runs it on the caller's thread.
 * Destroying the handlers releases a waiting worker with empty answers.
 */
#include "app/window_handlers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "queue_window.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::QueueWindow;

// What one download saw of the window.
struct Seen {
  std::thread::id thread;
  Text box;
  bool music = false;
  std::filesystem::path folder;
};

class WindowHandlersTest : public ::testing::Test {
 protected:
  // CR LF on both sides, so it is the kind of block the real resolvers write into the box.
  const Text block_ = Text("\r\nblock of the share link\r\n");
  // Shared with the download, so that a worker that ends after the test still has it.
  std::shared_ptr<std::promise<Seen>> seen_ = std::make_shared<std::promise<Seen>>();
  std::future<Seen> seenFuture_ = seen_->get_future();

  WindowServices services() {
    WindowServices services;
    // Only the first of the three resolvers answers, with block_; the other two return the empty
    // text.
    services.resolvers = {[this](const Text&) { return block_; },
                          [](const Text&) { return Text(); }, [](const Text&) { return Text(); }};
    // Fulfils the promise once per test, so a second download in one test would throw from
    // set_value.
    services.download = [seen = seen_](DownloadHost& host) {
      seen->set_value(
          Seen{std::this_thread::get_id(), host.boxText(), host.musicOnly(), host.outputFolder()});
    };
    services.outputFolder = "/saved/here";
    return services;
  }
};

TEST_F(WindowHandlersTest, AutoDownloadStartsAWorkerThatAsksTheWindow) {
  QueueWindow window;
  window.autoOn = true;
  window.box = Text("look https://v.douyin.com/abc/ now");
  WindowHandlers handlers(window, services());
  // Like the real window, a write runs the handler again, so the write of block_ comes back into
  // boxChanged.
  window.onWrite = [&] { handlers.boxChanged(); };

  handlers.boxChanged();
  EXPECT_EQ(window.box, block_);
  // The worker asks for the box, then for the music-only box, each answered here in turn.
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(window.waitForPosts(i));
    window.runPosted();
  }
  ASSERT_EQ(seenFuture_.wait_for(5s), std::future_status::ready);
  const Seen seen = seenFuture_.get();
  EXPECT_NE(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.box, block_);
  EXPECT_TRUE(seen.music);
  EXPECT_EQ(seen.folder, std::filesystem::path("/saved/here"));
  for (const std::thread::id thread : window.controlThreads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(WindowHandlersTest, WithoutAutoDownloadNoWorkerStarts) {
  QueueWindow window;
  window.box = Text("look https://v.douyin.com/abc/ now");
  WindowHandlers handlers(window, services());
  window.onWrite = [&] { handlers.boxChanged(); };
  handlers.boxChanged();
  EXPECT_EQ(window.box, block_);
  EXPECT_EQ(seenFuture_.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(window.postCount(), 0);
}

TEST_F(WindowHandlersTest, DownloadButtonRunsOnTheWindowThread) {
  QueueWindow window;
  window.box = block_;
  window.music = false;
  WindowHandlers handlers(window, services());
  handlers.downloadClicked();
  // Ready at once: the download ran inside downloadClicked, and nothing was posted.
  ASSERT_EQ(seenFuture_.wait_for(0s), std::future_status::ready);
  const Seen seen = seenFuture_.get();
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.box, block_);
  EXPECT_FALSE(seen.music);
  EXPECT_EQ(window.postCount(), 0);
}

TEST_F(WindowHandlersTest, ClosingTheWindowReleasesItsWorkers) {
  QueueWindow window;
  window.autoOn = true;
  window.box = Text("look https://v.douyin.com/abc/ now");
  auto handlers = std::make_unique<WindowHandlers>(window, services());
  window.onWrite = [&] { handlers->boxChanged(); };
  handlers->boxChanged();
  ASSERT_TRUE(window.waitForPosts(1));

  // The window goes away with the worker's question unanswered: the worker gets nothing and
  // goes on without waiting.
  window.onWrite = nullptr;
  // The box question is still in the queue when the handlers go away.
  handlers.reset();
  ASSERT_EQ(seenFuture_.wait_for(5s), std::future_status::ready);
  const Seen seen = seenFuture_.get();
  EXPECT_EQ(seen.box, Text());
  EXPECT_FALSE(seen.music);
  // Once released, the worker's music question is not posted; the count stays at the one question
  // asked before.
  EXPECT_EQ(window.postCount(), 1);
}

}  // namespace
}  // namespace quelvo
