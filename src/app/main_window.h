#pragma once

// The tool's one window: the edit box that is both input and output, the three buttons and the
// four check boxes.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/link_dispatcher.h"
#include "download/media_downloader.h"
#include "text/text.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace quelvo {

class ClipboardWatcher;
class SoundPlayer;
class WindowLink;

// What the window runs. The program uses the real ones; a test may put its own in their place.
struct WindowServices {
  Resolvers resolvers;
  std::function<void(DownloadHost&)> download;
  // Where files are saved; the folder of the running program when empty.
  std::filesystem::path outputFolder;
  Bytes savedSound;
  Bytes failedSound;

  // The real ones, fetching through client, which must outlive the window and its downloads.
  static WindowServices real(HttpClient& client);
};

class MainWindow : public QWidget, private DispatchHost {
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

  // The link that download workers use to reach the controls.
  std::shared_ptr<WindowLink> link() const { return link_; }
  SoundPlayer* soundPlayer() const { return sounds_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  bool autoDownload() override;
  void startDownload() override;

  void buildControls();
  void onUserEdit();
  void onKeepOnTop(bool checked);
  void fitOuterSize();
  std::vector<std::u16string> boxLines() const;

  WindowServices services_;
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
  std::shared_ptr<WindowLink> link_;

  // The text last written from code; the box's lines are read back against it.
  Text written_;
};

}  // namespace quelvo
