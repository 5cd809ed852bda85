#include "app/window_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "queue_window.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::QueueWindow;

TEST(WindowLinkTest, WorkerQuestionsAreAnsweredOnTheWindowThread) {
  QueueWindow window;
  const auto link = WindowLink::create(window, "/saved/here");
  struct Answers {
    Text text;
    bool music = false;
    std::filesystem::path folder;
  };
  std::promise<Answers> answered;
  std::future<Answers> answers = answered.get_future();
  std::thread worker([&] {
    Answers got;
    got.text = link->boxText();
    got.music = link->musicOnly();
    got.folder = link->outputFolder();
    link->playSound(Sound::kFailed);
    answered.set_value(got);
  });
  // Each question waits for its answer before the next is posted: three posts in turn.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(window.waitForPosts(i));
    window.runPosted();
  }
  ASSERT_EQ(answers.wait_for(5s), std::future_status::ready);
  worker.join();
  const Answers got = answers.get();
  EXPECT_EQ(got.text, Text("box text"));
  EXPECT_TRUE(got.music);
  EXPECT_EQ(got.folder, std::filesystem::path("/saved/here"));
  EXPECT_EQ(window.sounds, std::vector<Sound>{Sound::kFailed});
  ASSERT_EQ(window.controlThreads.size(), 3u);
  for (const std::thread::id thread : window.controlThreads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
  link->close();
}

TEST(WindowLinkTest, OnTheWindowThreadQuestionsAreAPlainCall) {
  QueueWindow window;
  const auto link = WindowLink::create(window, "/saved/here");
  window.music = false;
  EXPECT_EQ(link->boxText(), Text("box text"));
  EXPECT_FALSE(link->musicOnly());
  link->playSound(Sound::kSaved);
  EXPECT_EQ(window.sounds, std::vector<Sound>{Sound::kSaved});
  EXPECT_EQ(window.postCount(), 0);
  link->close();
  // Closed, the window is not touched even from its own thread.
  EXPECT_EQ(link->boxText(), Text());
  link->playSound(Sound::kSaved);
  EXPECT_EQ(window.sounds.size(), 1u);
}

TEST(WindowLinkTest, ClosingReleasesAWaitingWorker) {
  QueueWindow window;
  const auto link = WindowLink::create(window, "/saved/here");
  std::promise<Text> answered;
  std::future<Text> answer = answered.get_future();
  std::thread worker([&] { answered.set_value(link->boxText()); });
  ASSERT_TRUE(window.waitForPosts(1));
  // The question is posted and not answered: the worker waits for it.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

  link->close();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  worker.join();
  EXPECT_EQ(answer.get(), Text());
  // A call that the toolkit still runs after the close finds the window gone and leaves it alone.
  window.runPosted();
  EXPECT_TRUE(window.controlThreads.empty());
}

TEST(WindowLinkTest, AfterClosingNothingIsPosted) {
  QueueWindow window;
  auto link = WindowLink::create(window, "/saved/here");
  link->close();
  std::thread worker([link] {
    EXPECT_EQ(link->boxText(), Text());
    EXPECT_FALSE(link->musicOnly());
    link->playSound(Sound::kSaved);
    // The folder is no control: it stays known.
    EXPECT_EQ(link->outputFolder(), std::filesystem::path("/saved/here"));
  });
  worker.join();
  EXPECT_EQ(window.postCount(), 0);
  EXPECT_TRUE(window.controlThreads.empty());
}

}  // namespace
}  // namespace quelvo
