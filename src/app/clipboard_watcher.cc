/*
 * Connects the desktop clipboard to the edit box. While watching, each change of the main
 * clipboard is read as formats plus text and passed through a ClipboardChangeFilter. Its text is
 * written into the box only when the filter takes it for a copy. Switching on resets the filter to
 * the current content and writes its text at once; switching off drops the connection.
 */
#include "app/clipboard_watcher.h"

#include <QGuiApplication>
#include <QMimeData>

#include "text/encoding.h"

namespace quelvo {

Text clipboardText() {
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  return utf16ToText(text.toStdU16String());
}

ClipboardWatcher::ClipboardWatcher(Writer writeBox, QObject* parent)
    : QObject(parent), writeBox_(std::move(writeBox)) {}

ClipboardChangeFilter::Content ClipboardWatcher::currentContent() {
  ClipboardChangeFilter::Content content;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  content.hasFormats = data != nullptr && !data->formats().isEmpty();
  content.hasText = content.hasFormats && data->hasText();
  if (content.hasText) {
    content.text = clipboardText();
  }
  return content;
}

void ClipboardWatcher::setWatching(bool on) {
  if (on == watching_) {
    return;
  }
  watching_ = on;
  if (!on) {
    disconnect(connection_);
    return;
  }
  connection_ = connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                        &ClipboardWatcher::onChanged);
  // Joining takes the current content at once, as a copy.
  filter_.restart(currentContent());
  writeBox_(clipboardText());
}

void ClipboardWatcher::onChanged(QClipboard::Mode mode) {
  // Selection and find-buffer changes are ignored, as are notifications arriving after watching
  // was switched off.
  if (mode != QClipboard::Clipboard || !watching_) {
    return;
  }
  const ClipboardChangeFilter::Content content = currentContent();
  if (filter_.isCopy(content, ClipboardChangeFilter::Clock::now())) {
    writeBox_(content.text);
  }
}

}  // namespace quelvo
