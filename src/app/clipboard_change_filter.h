#pragma once

// Telling a copy apart from the other changes that an X11 clipboard reports. On X11 the content
// lives in the program that copied it: when that program exits, the clipboard changes to nothing,
// and a clipboard manager may then take the same content over as its new owner. Neither is a copy
// by the user, and on the desktop this tool was made for neither would be reported at all.

#include <chrono>
#include <optional>

#include "text/text.h"

namespace quelvo {

class ClipboardChangeFilter {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after an owner loss the same content, owned anew, counts as a manager's take-over.
  static constexpr std::chrono::milliseconds kTakeOverWindow{2000};

  // What one change notification found on the clipboard. A clipboard without any format has no
  // owner; one with formats but no text holds a picture, files or the like.
  struct Content {
    bool hasFormats = false;
    bool hasText = false;
    Text text;
  };

  // Whether the change is a copy that the watcher acts on.
  bool isCopy(const Content& content, Clock::time_point now);

  // Forgets everything; the content now on the clipboard, if any, becomes the last one seen.
  void restart(const Content& current);

 private:
  struct Seen {
    bool hasText = false;
    Text text;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  std::optional<Seen> last_;
  // The content that lost its owner, and when.
  std::optional<Seen> lost_;
  Clock::time_point lostAt_{};
};

}  // namespace quelvo
