#include "app/main_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>

#include "app/box_text.h"
#include "app/clipboard_watcher.h"
#include "app/sound_player.h"
#include "download/notification_sound.h"
#include "text/encoding.h"

namespace quelvo {

namespace {

// Places a control: left, top, width, height within the window, and its name.
template <typename Control>
Control* place(Control* control, const char16_t* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromUtf16(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QString qtText(const char16_t* text) { return QString::fromUtf16(text); }

}  // namespace

MainWindow::MainWindow(WindowServices services, QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("QuelvoV1.2"));
  // Where there is no frame the client area is the whole window; fitOuterSize() shrinks it by
  // the frame once a window manager has drawn one.
  setFixedSize(kOuterWidth, kOuterHeight);
  setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
  buildControls();
  sounds_ = new SoundPlayer(notificationSound(), errorSound(), this);
  WindowControls& controls = *this;
  handlers_ = std::make_unique<WindowHandlers>(controls, std::move(services));
}

MainWindow::~MainWindow() {
  // The controls go after this body; nothing may reach the handlers while they do.
  box_->blockSignals(true);
  handlers_.reset();
}

void MainWindow::buildControls() {
  // Made first, so that it is drawn beneath the others.
  auto* frame = place(new QFrame(this), u"外形框1", 6, 7, 290, 393);
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);

  auto* linkLabel = place(new QLabel(qtText(u"链接内容 /"), this), u"标签1", 21, 19, 80, 24);
  place(new QLabel(qtText(u"ITEM- ID："), this), u"标签2", 87, 19, 80, 24);
  keepOnTop_ = place(new QCheckBox(qtText(u"窗口置顶"), this), u"选择框2", 215, 19, 72, 24);

  box_ = place(new QPlainTextEdit(this), u"编辑框1", 19, 48, 264, 274);
  box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette boxColours = box_->palette();
  boxColours.setColor(QPalette::Base, Qt::white);
  boxColours.setColor(QPalette::Text, Qt::black);
  box_->setPalette(boxColours);

  clear_ = place(new QPushButton(qtText(u"清空内容"), this), u"按钮2", 18, 335, 80, 32);
  paste_ = place(new QPushButton(qtText(u"一键粘贴"), this), u"按钮3", 111, 335, 80, 32);
  download_ = place(new QPushButton(qtText(u"立即下载"), this), u"按钮1", 204, 335, 80, 32);
  musicOnly_ = place(new QCheckBox(qtText(u"仅下载音乐"), this), u"选择框3", 19, 371, 80, 24);
  autoDownload_ = place(new QCheckBox(qtText(u"自动下载"), this), u"选择框1", 120, 371, 72, 24);
  watchClipboard_ = place(new QCheckBox(qtText(u"监控剪贴板"), this), u"选择框4", 205, 371, 84, 24);

  // The watcher belongs to the first label, and goes away with it.
  watcher_ = new ClipboardWatcher([this](const Text& text) { writeBox(text); }, linkLabel);

  connect(box_, &QPlainTextEdit::textChanged, this, [this] { handlers_->boxChanged(); });
  connect(clear_, &QPushButton::clicked, this, [this] { writeBox(Text()); });
  connect(paste_, &QPushButton::clicked, this, [this] { writeBox(clipboardText()); });
  connect(download_, &QPushButton::clicked, this, [this] { handlers_->downloadClicked(); });
  connect(keepOnTop_, &QCheckBox::clicked, this, &MainWindow::onKeepOnTop);
  connect(watchClipboard_, &QCheckBox::clicked, this,
          [this](bool checked) { watcher_->setWatching(checked); });

  // The keyboard starts in the edit box, so that a paste needs no click first; otherwise the
  // first control in the focus chain, the keep-on-top box, would take the keys.
  box_->setFocus(Qt::OtherFocusReason);
}

std::vector<std::u16string> MainWindow::boxLines() const {
  // The raw text keeps every character as the box holds it; blocks are separated by U+2029, and
  // Shift+Enter makes a U+2028 line break inside a block, which is a line break all the same.
  const QString raw = box_->document()->toRawText();
  std::vector<std::u16string> lines(1);
  for (const QChar character : raw) {
    const char16_t unit = character.unicode();
    if (unit == u'\u2029' || unit == u'\u2028') {
      lines.emplace_back();
    } else {
      lines.back().push_back(unit);
    }
  }
  return lines;
}

Text MainWindow::boxText() { return boxReadBack(written_, boxLines()); }

void MainWindow::writeBox(const Text& text) {
  std::u16string shown;
  const std::vector<std::u16string> lines = boxDisplayLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      shown.push_back(u'\n');
    }
    shown += lines[i];
  }
  {
    // The box's own notification is held back; the one run below stands for it.
    const QSignalBlocker quiet(box_);
    written_ = text;
    box_->setPlainText(QString::fromStdU16String(shown));
  }
  handlers_->boxChanged();
}

bool MainWindow::autoDownload() { return autoDownload_->isChecked(); }

bool MainWindow::musicOnly() { return musicOnly_->isChecked(); }

void MainWindow::playSound(Sound sound) { sounds_->play(sound); }

void MainWindow::postToWindowThread(std::function<void()> call) {
  {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  // Asked by name, so that the toolkit makes and carries the request itself: the calls are
  // handed over under the lock above, which a thread checker sees, while the toolkit's own queue
  // locks are hidden from it.
  QMetaObject::invokeMethod(this, "runPostedCalls", Qt::QueuedConnection);
}

void MainWindow::runPostedCalls() {
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(postedMutex_);
    calls.swap(posted_);
  }
  for (const auto& call : calls) {
    call();
  }
}

void MainWindow::onKeepOnTop(bool checked) {
  // Changing the flag takes the window off the screen; it comes back where it was.
  const QRect place = geometry();
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, checked);
  setGeometry(place);
  if (wasVisible) {
    show();
  }
}

void MainWindow::fitOuterSize() {
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize client(kOuterWidth - frame.width(), kOuterHeight - frame.height());
  if (client.isValid() && client != size()) {
    setFixedSize(client);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitOuterSize();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager reports its frame by moving the window into it.
  fitOuterSize();
}

}  // namespace quelvo
