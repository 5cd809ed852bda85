#include "app/clipboard_change_filter.h"

namespace quelvo {

bool ClipboardChangeFilter::isCopy(const Content& content, Clock::time_point now) {
  if (!content.hasFormats) {
    // The owner went away. The content stays what the user last copied, so the box keeps it.
    if (last_) {
      lost_ = last_;
      lostAt_ = now;
    }
    return false;
  }

  const Seen seen{content.hasText, content.hasText ? content.text : Text()};
  const bool takenOver = lost_ && *lost_ == seen && now - lostAt_ <= kTakeOverWindow;
  lost_.reset();
  last_ = seen;
  return !takenOver;
}

void ClipboardChangeFilter::restart(const Content& current) {
  lost_.reset();
  last_.reset();
  if (current.hasFormats) {
    last_ = Seen{current.hasText, current.hasText ? current.text : Text()};
  }
}

}  // namespace quelvo
