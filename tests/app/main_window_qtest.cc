// The real window, driven offscreen: its layout, the edit box, the buttons, the check boxes and
// the download workers.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/sound_player.h"
#include "download/notification_sound.h"
#include "support/stand_in_services.h"
#include "text/literals.h"
#include "window_test_support.h"

namespace quelvo {

using testing::gbk;
using testing::qtString;

namespace {

QString name(const char16_t* text) { return QString::fromUtf16(text); }

// The share message as the phone app writes it, with a number in front.
Text shareMessage() {
  return gbk("7.43 复制打开抖音，看看【猫咪的一天】 https://v.douyin.com/iRNBho6u/ 复制此链接");
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::TempFolder> folder_;
  std::unique_ptr<testing::MediaServer> media_;

  template <typename Control>
  static Control* control(MainWindow& window, const char16_t* controlName) {
    return window.findChild<Control*>(name(controlName));
  }
  static QPlainTextEdit* box(MainWindow& window) {
    return control<QPlainTextEdit>(window, u"编辑框1");
  }

  Text block(const char* utf8Title) {
    return makeResultBlock(gbk(utf8Title), media_->address("/video/cat.mp4"),
                           media_->address("/music/cat.mp3"));
  }

 private slots:
  void init() {
    folder_ = std::make_unique<testing::TempFolder>();
    media_ = std::make_unique<testing::MediaServer>();
    QVERIFY(media_->running());
    media_->setBody("/video/cat.mp4", "video bytes of the cat");
    media_->setBody("/music/cat.mp3", "music bytes of the cat");
    QGuiApplication::clipboard()->clear();
  }
  void cleanup() {
    media_.reset();
    folder_.reset();
  }

  void layout() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("QuelvoV1.2"));
    // The outer size holds the frame that the platform draws (offscreen, a thin one); the
    // client area is what is left of it.
    QCOMPARE(window.frameGeometry().size(), QSize(310, 436));
    const QMargins frame = window.windowHandle()->frameMargins();
    QCOMPARE(window.size(),
             QSize(310 - frame.left() - frame.right(), 436 - frame.top() - frame.bottom()));

    struct Case {
      const char16_t* name;
      const char* kind;
      QRect place;
      const char16_t* text;
    };
    const Case cases[] = {
        {u"外形框1", "QFrame", {6, 7, 290, 393}, nullptr},
        {u"标签1", "QLabel", {21, 19, 80, 24}, u"链接内容 /"},
        {u"标签2", "QLabel", {87, 19, 80, 24}, u"ITEM- ID："},
        {u"选择框2", "QCheckBox", {215, 19, 72, 24}, u"窗口置顶"},
        {u"编辑框1", "QPlainTextEdit", {19, 48, 264, 274}, u""},
        {u"按钮2", "QPushButton", {18, 335, 80, 32}, u"清空内容"},
        {u"按钮3", "QPushButton", {111, 335, 80, 32}, u"一键粘贴"},
        {u"按钮1", "QPushButton", {204, 335, 80, 32}, u"立即下载"},
        {u"选择框3", "QCheckBox", {19, 371, 80, 24}, u"仅下载音乐"},
        {u"选择框1", "QCheckBox", {120, 371, 72, 24}, u"自动下载"},
        {u"选择框4", "QCheckBox", {205, 371, 84, 24}, u"监控剪贴板"},
    };
    for (const Case& c : cases) {
      const QString controlName = name(c.name);
      QWidget* widget = window.findChild<QWidget*>(controlName);
      QVERIFY2(widget != nullptr, qPrintable(controlName));
      QVERIFY2(widget->parentWidget() == &window, qPrintable(controlName));
      QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), QString::fromLatin1(c.kind));
      QCOMPARE(widget->geometry(), c.place);
      QVERIFY2(widget->isVisible(), qPrintable(controlName));
      if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), name(c.text));
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), name(c.text));
      }
      if (auto* check = qobject_cast<QCheckBox*>(widget)) QVERIFY(!check->isChecked());
    }

    QPlainTextEdit* edit = box(window);
    QVERIFY(edit->toPlainText().isEmpty());
    QCOMPARE(window.boxText(), Text());
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(edit->verticalScrollBar()->isVisible());
    QCOMPARE(edit->palette().color(QPalette::Base), QColor(Qt::white));

    // A long line wraps instead of scrolling sideways.
    edit->setPlainText(QString(400, QLatin1Char('x')));
    QTRY_VERIFY(edit->document()->firstBlock().layout()->lineCount() > 1);
    QCOMPARE(edit->horizontalScrollBar()->maximum(), 0);
  }

  void keyboardStartsInTheBox() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPlainTextEdit* edit = box(window);
    QCOMPARE(QApplication::focusWidget(), edit);

    // Keys typed into the window before any click reach the box: Ctrl+V pastes, and Space is a
    // character, not a click on the keep-on-top box.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    QCOMPARE(window.boxText(), Text("pasted "));
    QVERIFY(!control<QCheckBox>(window, u"选择框2")->isChecked());
  }

  void soundsPlayFromMemory() {
    // Whatever the sound output does with them, the sounds leave no file in the temporary folder.
    const testing::TempFolder temporary;
    // Points the temporary folder at an empty one of its own for as long as it lives.
    struct TemporaryFolderSwap {
      const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
      const QByteArray previous = qgetenv("TMPDIR");
      explicit TemporaryFolderSwap(const std::filesystem::path& folder) {
        qputenv("TMPDIR", QByteArray::fromStdString(folder.string()));
      }
      ~TemporaryFolderSwap() {
        if (wasSet) {
          qputenv("TMPDIR", previous);
        } else {
          qunsetenv("TMPDIR");
        }
      }
    };
    std::optional<TemporaryFolderSwap> swap(std::in_place, temporary.path());
    {
      MainWindow window(testing::testServices(folder_->path()));
      window.show();
      SoundPlayer* sounds = window.soundPlayer();
      QVERIFY(sounds->loaded(Sound::kSaved));
      QVERIFY(sounds->loaded(Sound::kFailed));
      sounds->play(Sound::kSaved);
      sounds->play(Sound::kFailed);
      // Started again while it plays: it starts over, and counts once more.
      sounds->play(Sound::kSaved);
      QCOMPARE(sounds->startedCount(Sound::kSaved), 2);
      QCOMPARE(sounds->startedCount(Sound::kFailed), 1);
      QVERIFY(temporary.names().empty());
    }
    QVERIFY(temporary.names().empty());
    swap.reset();

    // Data that is not a whole PCM WAV is not handed to the sound output; starting it only counts.
    const unsigned char notWav[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    const std::span<const unsigned char> wav = notificationSound();
    SoundPlayer player(notWav, wav.first(wav.size() / 2));
    QVERIFY(!player.loaded(Sound::kSaved));
    // A WAV cut short in its samples is refused too, rather than read beyond its end.
    QVERIFY(!player.loaded(Sound::kFailed));
    player.play(Sound::kSaved);
    QCOMPARE(player.startedCount(Sound::kSaved), 1);
  }

  void boxRoundTrip() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    QPlainTextEdit* edit = box(window);

    const Text written =
        makeResultBlock(gbk("第一行\n第二行"), Text("http://a/v.mp4"), Text("http://a/m.mp3")) +
        Text("tail\rcr");
    window.writeBox(written);
    QCOMPARE(window.boxText(), written);
    QCOMPARE(edit->blockCount(), 9);

    // The user types at the end and makes a new line: the written breaks stay as they were,
    // the one the user made is CR LF.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "!");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "new");
    QCOMPARE(window.boxText(), written + "!\r\nnew");

    // Writing the same text again puts it back exactly.
    window.writeBox(written);
    QCOMPARE(window.boxText(), written);
    window.writeBox(Text());
    QCOMPARE(window.boxText(), Text());
    QVERIFY(edit->toPlainText().isEmpty());
  }

  void typingResolvesOnEachKeystroke() {
    auto calls = std::make_shared<std::vector<Text>>();
    WindowServices services = testing::testServices(folder_->path());
    // Like the real item resolver for an id that the service does not know: the empty text.
    services.resolvers.item = [calls](const Text& id) {
      calls->push_back(id);
      return Text();
    };
    MainWindow window(std::move(services));
    window.show();
    QPlainTextEdit* edit = box(window);

    QTest::keyClicks(edit, "1");
    QCOMPARE(calls->size(), 0u);
    QTest::keyClicks(edit, "2");
    QCOMPARE(*calls, std::vector<Text>{Text("12")});
    // The failure emptied the box; the next keystrokes start from there.
    QCOMPARE(window.boxText(), Text());
    QTest::keyClicks(edit, "1");
    QCOMPARE(calls->size(), 1u);
    QCOMPARE(window.boxText(), Text("1"));
    QTest::keyClicks(edit, "3");
    QCOMPARE(*calls, (std::vector<Text>{Text("12"), Text("13")}));
  }

  void pasteResolvesShareMessage() {
    // The real resolvers, asking the stand-in services on loopback under the real host names.
    testing::StandInServices services;
    QCOMPARE(QString::fromStdString(services.error()), QString());
    WindowServices windowServices = testing::testServices(folder_->path());
    windowServices.resolvers = Resolvers::real(services.client());
    MainWindow window(std::move(windowServices));
    window.show();

    QGuiApplication::clipboard()->setText(qtString(shareMessage()));
    control<QPushButton>(window, u"按钮3")->click();
    const Text expected = Text("\r\n") + kTitleLabel + gbk("春天的花开了 #风景 @抖音小助手") +
                          "\r\n\r\n" + kVideoLabel +
                          "https://www.iesdouyin.com/aweme/v1/playwm/"
                          "?video_id=v0200fg10000bq1vd3mq3a7k7o8s3gg&ratio=720p&line=0" +
                          "\r\n\r\n" + kMusicLabel +
                          "https://media.example/music/6800000000000000100.mp3" + "\r\n";
    QCOMPARE(window.boxText(), expected);
    QVERIFY(box(window)->toPlainText().contains(name(u"◎标题：春天的花开了")));
    // The link was cut out of the message, and its item asked for once.
    const auto shortLink = services.requestsTo("v.douyin.com");
    QCOMPARE(shortLink.size(), 1u);
    QCOMPARE(QString::fromStdString(shortLink[0].target), QStringLiteral("/iRNBho6u/"));
    QCOMPARE(services.requestsTo("www.iesdouyin.com", "/web/api/v2/aweme/iteminfo/").size(), 1u);
  }

  void pasteWithoutText() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    window.writeBox(Text("something"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    control<QPushButton>(window, u"按钮3")->click();
    QCOMPARE(window.boxText(), Text());
  }

  void failureTextStays() {
    WindowServices services = testing::testServices(folder_->path());
    services.resolvers.share = [](const Text&) { return kShareFailure; };
    MainWindow window(std::move(services));
    window.show();
    window.writeBox(shareMessage());
    QCOMPARE(window.boxText(), kShareFailure);
    QCOMPARE(box(window)->toPlainText(), name(u"解析失败"));
    // The download button on a box without a block saves nothing and plays nothing.
    control<QPushButton>(window, u"按钮1")->click();
    QVERIFY(folder_->names().empty());
    QCOMPARE(window.soundPlayer()->startedCount(Sound::kSaved), 0);
    QCOMPARE(window.soundPlayer()->startedCount(Sound::kFailed), 0);
  }

  void clearRunsDispatcher() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    window.writeBox(block("x"));
    control<QPushButton>(window, u"按钮2")->click();
    QCOMPARE(window.boxText(), Text());
    QVERIFY(box(window)->toPlainText().isEmpty());
    control<QPushButton>(window, u"按钮2")->click();
    QCOMPARE(window.boxText(), Text());
  }

  void everyWriteRunsTheDispatcherOnce() {
    // The Xigua resolver answers its first call with the text it was given, so that its write
    // puts the same text into the box again; that write must run the dispatcher all the same,
    // which calls the resolver a second time. Its block ends the chain.
    auto calls = std::make_shared<std::vector<Text>>();
    WindowServices services = testing::testServices(folder_->path());
    const Text link("https://www.ixigua.com/6812345678901234567");
    const Text resolved = makeXiguaResultBlock(gbk("西瓜"), Text("http://a/v.mp4"));
    services.resolvers.xigua = [calls, resolved](const Text& text) {
      calls->push_back(text);
      return calls->size() == 1 ? text : resolved;
    };
    MainWindow window(std::move(services));
    window.show();
    window.writeBox(link);
    QCOMPARE(*calls, (std::vector<Text>{link, link}));
    QCOMPARE(window.boxText(), resolved);
  }

  void autoDownloadSavesFromWorker() {
    auto workerThreads = std::make_shared<std::vector<std::thread::id>>();
    auto mutex = std::make_shared<std::mutex>();
    WindowServices services = testing::testServices(folder_->path());
    const Text resolved = block("猫咪的一天");
    services.resolvers.share = [resolved](const Text&) { return resolved; };
    services.download = [workerThreads, mutex, client = testing::testClient()](DownloadHost& host) {
      {
        std::lock_guard lock(*mutex);
        workerThreads->push_back(std::this_thread::get_id());
      }
      MediaDownloader(host, *client, SaveSession::create());
    };
    MainWindow window(std::move(services));
    window.show();
    control<QCheckBox>(window, u"选择框1")->click();
    window.writeBox(shareMessage());

    const std::filesystem::path saved = folder_->path() / "猫咪的一天.mp4";
    QTRY_VERIFY_WITH_TIMEOUT(testing::fileHolds(saved, "video bytes of the cat"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.soundPlayer()->startedCount(Sound::kSaved), 1, 5000);
    QVERIFY(window.soundPlayer()->loaded(Sound::kSaved));
    std::lock_guard lock(*mutex);
    QCOMPARE(workerThreads->size(), 1u);
    QVERIFY(workerThreads->front() != std::this_thread::get_id());
    QCOMPARE(folder_->names(), std::vector<std::string>{"猫咪的一天.mp4"});
  }

  void musicOnly() {
    MainWindow window(testing::testServices(folder_->path()));
    window.show();
    control<QCheckBox>(window, u"选择框3")->click();
    window.writeBox(block("猫 a/b:c"));
    // The button downloads on the window's thread: the file is there when the click returns.
    control<QPushButton>(window, u"按钮1")->click();
    QVERIFY(testing::fileHolds(folder_->path() / "猫 abc.mp3", "music bytes of the cat"));
    QCOMPARE(window.soundPlayer()->startedCount(Sound::kSaved), 1);
    QCOMPARE(media_->hits("/video/cat.mp4"), 0);

    // A Xigua block has no music: nothing is fetched, saved or played.
    window.writeBox(makeXiguaResultBlock(gbk("西瓜"), media_->address("/video/cat.mp4")));
    control<QPushButton>(window, u"按钮1")->click();
    QCOMPARE(folder_->names(), std::vector<std::string>{"猫 abc.mp3"});
    QCOMPARE(window.soundPlayer()->startedCount(Sound::kSaved), 1);

    // Unchecked again, the video is saved.
    control<QCheckBox>(window, u"选择框3")->click();
    control<QPushButton>(window, u"按钮1")->click();
    QVERIFY(testing::fileHolds(folder_->path() / "西瓜.mp4", "video bytes of the cat"));
  }

  void keepOnTop() {
    MainWindow window(testing::testServices(folder_->path()));
    window.move(120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    QCheckBox* pin = control<QCheckBox>(window, u"选择框2");

    pin->click();
    QVERIFY(pin->isChecked());
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), before);

    pin->click();
    QVERIFY(!pin->isChecked());
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), before);
  }

  void watchClipboard() {
    auto calls = std::make_shared<std::vector<Text>>();
    WindowServices services = testing::testServices(folder_->path());
    const Text resolved = block("猫咪的一天");
    services.resolvers.share = [calls, resolved](const Text& address) {
      calls->push_back(address);
      return resolved;
    };
    MainWindow window(std::move(services));
    window.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(qtString(shareMessage()));
    QCOMPARE(calls->size(), 0u);

    // Switching on takes what the clipboard holds at once.
    QCheckBox* watch = control<QCheckBox>(window, u"选择框4");
    watch->click();
    QCOMPARE(calls->size(), 1u);
    QCOMPARE(window.boxText(), resolved);

    // The same text copied again resolves again.
    clipboard->setText(qtString(shareMessage()));
    QCOMPARE(calls->size(), 2u);

    // The owner going away leaves the box as it is.
    clipboard->clear();
    QCOMPARE(window.boxText(), resolved);

    // A picture empties the box.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    clipboard->setImage(picture);
    QCOMPARE(window.boxText(), Text());

    clipboard->setText(QStringLiteral("plain words"));
    QCOMPARE(window.boxText(), Text("plain words"));

    // Switched off, copies no longer arrive.
    watch->click();
    clipboard->setText(qtString(shareMessage()));
    QCOMPARE(window.boxText(), Text("plain words"));
    QCOMPARE(calls->size(), 2u);
  }

  void closingWhileDownloadsRun() {
    struct Shared {
      std::promise<void> release;
      std::shared_future<void> released{release.get_future().share()};
      std::atomic<bool> waitFirst{true};
      std::atomic<bool> asking{false};
      std::atomic<int> finished{0};
      std::mutex mutex;
      std::vector<Text> texts;
    };
    const Text resolved = block("x");
    for (const bool askBeforeClose : {true, false}) {
      QTest::qWait(0);
      auto shared = std::make_shared<Shared>();
      shared->waitFirst = !askBeforeClose;
      WindowServices services = testing::testServices(folder_->path());
      services.resolvers.share = [resolved](const Text&) { return resolved; };
      services.download = [shared](DownloadHost& host) {
        if (shared->waitFirst) shared->released.wait();
        shared->asking = true;
        const Text text = host.boxText();
        const bool music = host.musicOnly();
        host.playSound(Sound::kSaved);
        {
          std::lock_guard lock(shared->mutex);
          shared->texts.push_back(music ? Text("music") : text);
        }
        ++shared->finished;
      };
      {
        MainWindow window(std::move(services));
        window.show();
        control<QCheckBox>(window, u"选择框1")->click();
        window.writeBox(shareMessage());
        if (askBeforeClose) {
          // The worker's question waits for this thread, which does not answer it before the
          // window goes away.
          for (int i = 0; i < 500 && !shared->asking; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          QVERIFY(shared->asking);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          QCOMPARE(shared->finished.load(), 0);
        }
      }
      shared->release.set_value();
      for (int i = 0; i < 500 && shared->finished == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      QCOMPARE(shared->finished.load(), 1);
      std::lock_guard lock(shared->mutex);
      QCOMPARE(shared->texts, std::vector<Text>{Text()});
    }

    // While the window is there, a worker's question is answered with what the box shows.
    auto answered = std::make_shared<std::promise<Text>>();
    auto answer = answered->get_future();
    WindowServices services = testing::testServices(folder_->path());
    services.resolvers.share = [resolved](const Text&) { return resolved; };
    services.download = [answered](DownloadHost& host) { answered->set_value(host.boxText()); };
    MainWindow window(std::move(services));
    control<QCheckBox>(window, u"选择框1")->click();
    window.writeBox(shareMessage());
    QTRY_VERIFY_WITH_TIMEOUT(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             5000);
    QCOMPARE(answer.get(), resolved);
  }

  void screenshot() {
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")));
    WindowServices services = testing::testServices(folder_->path());
    const Text resolved = makeResultBlock(
        gbk("猫咪的一天 #萌宠 #日常 @抖音小助手"),
        Text("https://aweme.snssdk.com/aweme/v1/play/?video_id=v0200fg10000c9q&ratio=720p"),
        Text("https://sf3-cdn-tos.douyinstatic.com/obj/ies-music/7069.mp3"));
    services.resolvers.share = [resolved](const Text&) { return resolved; };
    // The picture shows auto download on; the addresses are only for show, so nothing fetches.
    services.download = [](DownloadHost&) {};
    MainWindow window(std::move(services));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    control<QCheckBox>(window, u"选择框1")->setChecked(true);
    window.writeBox(shareMessage());
    QCOMPARE(window.boxText(), resolved);

    const QImage image = window.grab().toImage();
    QCOMPARE(image.size(), window.size());
    // Text was drawn inside the box: some of its pixels are dark.
    int dark = 0;
    for (int y = 50; y < 320; ++y) {
      for (int x = 21; x < 260; ++x) dark += qGray(image.pixel(x, y)) < 100;
    }
    QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    // Into the build folder; scripts/screenshot.sh copies it to the documentation.
    QVERIFY(image.save(QStringLiteral(QUELVO_SCREENSHOT_PATH), "PNG"));
  }
};

}  // namespace quelvo

QTEST_MAIN(quelvo::MainWindowTest)
#include "main_window_qtest.moc"
