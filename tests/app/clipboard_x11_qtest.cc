// The desktop clipboard under a virtual X server: another program (xclip) copies, and the window
// that watches the clipboard resolves and saves without any click.

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "window_test_support.h"

namespace quelvo {

using testing::gbk;

class ClipboardX11Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::TempFolder> folder_;
  std::unique_ptr<testing::MediaServer> media_;
  std::vector<std::unique_ptr<QProcess>> copiers_;
  std::shared_ptr<std::vector<Text>> shareCalls_;

  // Another program copies: xclip stays in the foreground as the clipboard's owner until it is
  // ended. Returns once this program has been told of a change that brought the new content; the
  // watch below is connected after the window's watcher, so by then the watcher has handled it.
  // A change that brought something else (an earlier copier going away) does not count.
  void copy(const QByteArray& data, const QString& type = QString()) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    int arrived = 0;
    QObject watch;
    connect(clipboard, &QClipboard::changed, &watch, [&](QClipboard::Mode mode) {
      const QMimeData* content = clipboard->mimeData(mode);
      const bool isNew =
          mode == QClipboard::Clipboard && content != nullptr &&
          (type.isEmpty() ? content->text() == QString::fromUtf8(data) : content->hasFormat(type));
      arrived += isNew ? 1 : 0;
    });
    auto copier = std::make_unique<QProcess>();
    QStringList arguments{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                          QStringLiteral("clipboard")};
    if (!type.isEmpty()) arguments << QStringLiteral("-t") << type;
    copier->start(QStringLiteral("xclip"), arguments);
    QVERIFY2(copier->waitForStarted(5000), qPrintable(copier->errorString()));
    copier->write(data);
    copier->closeWriteChannel();
    copiers_.push_back(std::move(copier));
    QTRY_VERIFY_WITH_TIMEOUT(arrived > 0, 5000);
  }

  void endCopier(QProcess& copier) {
    copier.kill();
    copier.waitForFinished(5000);
  }

  WindowServices services() {
    WindowServices services = testing::testServices(folder_->path());
    const Text resolved = makeResultBlock(gbk("复制的猫"), media_->address("/video/cat.mp4"),
                                          media_->address("/music/cat.mp3"));
    auto calls = shareCalls_;
    services.resolvers.share = [calls, resolved](const Text& address) {
      calls->push_back(address);
      return resolved;
    };
    return services;
  }

  static QByteArray shareMessage() {
    return QByteArray(
        "5.10 复制打开抖音，看看【复制的猫】 https://v.douyin.com/iRNBho6u/ 复制此链接");
  }

  template <typename Control>
  static Control* control(MainWindow& window, const char16_t* controlName) {
    return window.findChild<Control*>(QString::fromUtf16(controlName));
  }

 private slots:
  void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
  void init() {
    folder_ = std::make_unique<testing::TempFolder>();
    media_ = std::make_unique<testing::MediaServer>();
    QVERIFY(media_->running());
    media_->setBody("/video/cat.mp4", "video copied from another program");
    shareCalls_ = std::make_shared<std::vector<Text>>();
  }
  void cleanup() {
    for (auto& copier : copiers_) endCopier(*copier);
    copiers_.clear();
    media_.reset();
    folder_.reset();
  }

  void copiedShareMessageIsSaved() {
    MainWindow window(services());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    control<QCheckBox>(window, u"选择框1")->click();
    control<QCheckBox>(window, u"选择框4")->click();

    copy(shareMessage());
    const std::filesystem::path saved = folder_->path() / "复制的猫.mp4";
    QTRY_VERIFY_WITH_TIMEOUT(testing::fileHolds(saved, "video copied from another program"), 10000);
    QCOMPARE(*shareCalls_, std::vector<Text>{Text("https://v.douyin.com/iRNBho6u/")});

    // The same message copied again by another program is resolved and saved again.
    copy(shareMessage());
    QTRY_COMPARE_WITH_TIMEOUT(shareCalls_->size(), 2u, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(media_->hits("/video/cat.mp4") == 2, 10000);
  }

  void copiedPictureEmptiesBox() {
    MainWindow window(services());
    window.show();
    control<QCheckBox>(window, u"选择框4")->click();
    copy(QByteArray("plain words"));
    QTRY_COMPARE_WITH_TIMEOUT(window.boxText(), Text("plain words"), 5000);

    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    copy(png, QStringLiteral("image/png"));
    QTRY_COMPARE_WITH_TIMEOUT(window.boxText(), Text(), 5000);
    QVERIFY(shareCalls_->empty());
  }

  void unwatchedCopyChangesNothing() {
    MainWindow window(services());
    window.show();
    // With auto download on, a copy that got through would also leave a file behind.
    control<QCheckBox>(window, u"选择框1")->click();
    window.writeBox(Text("as it was"));
    // copy() returns once this program has been told of the change, so a watcher would have
    // acted by then.
    copy(shareMessage());
    QCOMPARE(window.boxText(), Text("as it was"));
    QVERIFY(shareCalls_->empty());

    // On, then off again: switching on takes the message at once and saves it; the same message
    // copied after switching off does not arrive.
    QCheckBox* watch = control<QCheckBox>(window, u"选择框4");
    watch->click();
    QCOMPARE(shareCalls_->size(), 1u);
    const std::filesystem::path saved = folder_->path() / "复制的猫.mp4";
    QTRY_VERIFY_WITH_TIMEOUT(testing::fileHolds(saved, "video copied from another program"), 10000);
    watch->click();
    window.writeBox(Text("as it was"));
    copy(shareMessage());
    QCOMPARE(window.boxText(), Text("as it was"));
    QCOMPARE(shareCalls_->size(), 1u);
    QCOMPARE(media_->hits("/video/cat.mp4"), 1);
  }

  void ownerExitKeepsBox() {
    MainWindow window(services());
    window.show();
    control<QCheckBox>(window, u"选择框4")->click();
    copy(QByteArray("kept after the copier exits"));
    QTRY_COMPARE_WITH_TIMEOUT(window.boxText(), Text("kept after the copier exits"), 5000);

    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
    endCopier(*copiers_.back());
    // The watcher was told before the spy, which was connected after it.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
    QCOMPARE(window.boxText(), Text("kept after the copier exits"));
  }
};

}  // namespace quelvo

QTEST_MAIN(quelvo::ClipboardX11Test)
#include "clipboard_x11_qtest.moc"
