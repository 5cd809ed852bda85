#include "app/window_link.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace quelvo {

namespace {

// Held while a question is posted, and taken for a moment before a posted question runs. The
// toolkit's event queue already orders the post before the run, but with locks that a thread
// checker cannot see; this one it can, so the question's captures are known to be complete.
std::mutex postMutex;

}  // namespace

std::shared_ptr<WindowLink> WindowLink::create(QObject* context, WindowControls controls,
                                               std::filesystem::path outputFolder) {
  return std::shared_ptr<WindowLink>(
      new WindowLink(context, std::move(controls), std::move(outputFolder)));
}

WindowLink::WindowLink(QObject* context, WindowControls controls,
                       std::filesystem::path outputFolder)
    : context_(context),
      windowThread_(context->thread()),
      controls_(std::move(controls)),
      outputFolder_(std::move(outputFolder)) {}

template <typename Answer>
Answer WindowLink::ask(std::function<Answer()> question) {
  auto call = std::make_shared<PendingCall>();
  auto answer = std::make_shared<Answer>();
  {
    std::unique_lock lock(mutex_);
    if (closed_) {
      return Answer{};
    }
    if (QThread::currentThread() == windowThread_) {
      // Already where the controls live: no message, a plain call.
      lock.unlock();
      return question();
    }
    pending_.push_back(call);
    // Posting under the lock orders it before any close(): a question posted here is either
    // answered by the window or released by close().
    const std::lock_guard posting(postMutex);
    QMetaObject::invokeMethod(
        context_,
        [self = shared_from_this(), call, answer, question] {
          { const std::lock_guard posted(postMutex); }
          if (!self->closed()) {
            *answer = question();
          }
          self->finish(call);
        },
        Qt::QueuedConnection);
  }
  std::unique_lock wait(call->mutex);
  call->answered.wait(wait, [&] { return call->done; });
  // Both the answer and a release by close() happen on the window's thread, one after the other,
  // so the answer is complete or untouched here.
  return *answer;
}

void WindowLink::finish(const std::shared_ptr<PendingCall>& call) {
  {
    std::lock_guard lock(mutex_);
    std::erase(pending_, call);
  }
  std::lock_guard lock(call->mutex);
  call->done = true;
  call->answered.notify_all();
}

Text WindowLink::boxText() {
  return ask<Text>([this] { return controls_.boxText(); });
}

bool WindowLink::musicOnly() {
  return ask<bool>([this] { return controls_.musicOnly(); });
}

std::filesystem::path WindowLink::outputFolder() { return outputFolder_; }

void WindowLink::playSound(Sound sound) {
  ask<bool>([this, sound] {
    controls_.playSound(sound);
    return true;
  });
}

void WindowLink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& call : pending_) {
    std::lock_guard callLock(call->mutex);
    call->done = true;
    call->answered.notify_all();
  }
  pending_.clear();
}

bool WindowLink::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace quelvo
