#pragma once

// Watching the desktop's clipboard: while on, each new clipboard content writes its text into the
// edit box (the empty text for a content without text), and the write runs the dispatcher.

#include <QClipboard>
#include <QObject>
#include <functional>

#include "app/clipboard_change_filter.h"
#include "text/text.h"

namespace quelvo {

// The text that the clipboard holds, or the empty text when it holds none.
Text clipboardText();

class ClipboardWatcher : public QObject {
  Q_OBJECT

 public:
  using Writer = std::function<void(const Text&)>;

  ClipboardWatcher(Writer writeBox, QObject* parent = nullptr);

  // Switching on writes the current text at once; switching off stops the notifications.
  void setWatching(bool on);
  bool watching() const { return watching_; }

 private:
  void onChanged(QClipboard::Mode mode);
  static ClipboardChangeFilter::Content currentContent();

  Writer writeBox_;
  ClipboardChangeFilter filter_;
  bool watching_ = false;
  QMetaObject::Connection connection_;
};

}  // namespace quelvo
