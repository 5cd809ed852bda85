#pragma once

// The tool's one window: the edit box that is both input and output, the three buttons and the
// four check boxes. It only draws and reports: what its events do is WindowHandlers'.

#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/window_controls.h"
#include "app/window_handlers.h"
#include "text/text.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace quelvo {

class ClipboardWatcher;
class SoundPlayer;

class MainWindow : public QWidget, private WindowControls {
  Q_OBJECT

 public:
  // The outer size, frame included where the desktop draws one.
  static constexpr int kOuterWidth = 310;
  static constexpr int kOuterHeight = 436;

  explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The edit box's text as the system sees it; on the window's thread only.
  Text boxText() override;
  // Puts the text into the edit box and runs the dispatcher on it once, before returning; also
  // when the text is the one the box already holds.
  void writeBox(const Text& text) override;

  SoundPlayer* soundPlayer() const { return sounds_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  bool autoDownload() override;
  bool musicOnly() override;
  void playSound(Sound sound) override;
  void postToWindowThread(std::function<void()> call) override;
  Q_INVOKABLE void runPostedCalls();

  void buildControls();
  void onKeepOnTop(bool checked);
  void fitOuterSize();
  std::vector<std::u16string> boxLines() const;

  QPlainTextEdit* box_ = nullptr;
  QCheckBox* autoDownload_ = nullptr;
  QCheckBox* keepOnTop_ = nullptr;
  QCheckBox* musicOnly_ = nullptr;
  QCheckBox* watchClipboard_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* paste_ = nullptr;
  QPushButton* download_ = nullptr;
  ClipboardWatcher* watcher_ = nullptr;
  SoundPlayer* sounds_ = nullptr;
  std::unique_ptr<WindowHandlers> handlers_;

  // The text last written from code; the box's lines are read back against it.
  Text written_;

  // Calls posted from other threads, run in order by the next runPostedCalls().
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace quelvo
