// The Win32 window driven for real, under the system's own controls: its layout, the handlers of
// its buttons and check boxes, the edit box's change event, clipboard watching through the
// viewer chain, and real downloads over loopback: saved on the window's thread or a worker's,
// and outliving the window without leaving a temporary file behind.

#include "app_windows/main_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_windows/control_ids.h"
#include "app_windows/win32_text.h"
#include "download/result_block.h"
#include "text/encoding.h"
#include "window_harness.h"

namespace quelvo {
namespace {

using testing::pumpUntil;
using testing::TempFolder;
using testing::TestServices;

Text gbk(std::string_view utf8) { return utf8ToText(utf8); }

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

// The share message as the app writes it: a sentence with the short link inside.
constexpr char kShareMessage[] =
    "3.05 复制打开抖音，看看【小猫的作品】 https://v.douyin.com/iRNBho6u/ 一起来看吧";
constexpr char kShareAddress[] = "https://v.douyin.com/iRNBho6u/";
constexpr char kVideoPath[] = "/video/cat.mp4";
constexpr char kMusicPath[] = "/music/cat.mp3";
// An answer that stops half-way until the test lets it go on.
constexpr char kHeldPath[] = "/held/cat.mp4";

// Media bodies with every byte value, zeros, CR and LF among them, so that any change on the way
// (a text mode, a cut at a zero byte, a lost piece) shows; seed makes the bodies differ.
std::string mediaBody(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<char>((i * 31 + (i >> 8) + seed) & 0xFF);
  }
  return out;
}

// The runs differ in the system's ANSI code page; the window's texts must not depend on it.
TEST(WindowRun, AnsiCodePageIsTheOneTheRunAskedFor) {
  const char* expected = std::getenv("QUELVO_EXPECTED_ACP");
  if (expected == nullptr) GTEST_SKIP() << "the run names no code page";
  EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_TRUE(services_.ready());
    block_ = makeResultBlock(gbk("小猫的作品"), Text(TestServices::mediaAddress(kVideoPath)),
                             Text(TestServices::mediaAddress(kMusicPath)));
    services_.shareAnswers[kShareAddress] = block_;
    services_.setMedia(kVideoPath, videoBody_);
    services_.setMedia(kMusicPath, musicBody_);
    // The sounds are counted by the window; none is played in the tests.
    window_ = MainWindow::create(
        services_.services(folder_.path()), [](Sound) {}, CloseAction::kKeepMessageLoop);
    ASSERT_NE(window_, nullptr);
    window_->show(SW_SHOWNORMAL);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window_->handle()) != FALSE; }));
  }

  void TearDown() override {
    window_.reset();
    pumpUntil([] { return true; });
  }

  HWND control(ControlId id) const { return GetDlgItem(window_->handle(), id); }

  // The box's text as the control holds it, read past the window's own code.
  Text shown() const {
    wchar_t buffer[4096] = {};
    GetWindowTextW(control(kBoxId), buffer, 4096);
    return wideToText(buffer);
  }

  bool isChecked(ControlId id) const {
    return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  // A click as the user makes it: the button's own mouse handling toggles and reports it.
  void click(ControlId id) { SendMessageW(control(id), BM_CLICK, 0, 0); }

  std::filesystem::path savedVideo() const { return folder_.path() / L"小猫的作品.mp4"; }
  std::filesystem::path savedMusic() const { return folder_.path() / L"小猫的作品.mp3"; }

  // The downloads' temporary files (".<name>.<random>.part") in the folder.
  std::vector<std::wstring> temporaryFiles() const {
    std::vector<std::wstring> out;
    for (const std::wstring& name : folder_.names()) {
      if (name.starts_with(L".") && name.ends_with(L".part")) out.push_back(name);
    }
    return out;
  }

  const std::string videoBody_ = mediaBody(300 * 1024 + 7, 1);
  const std::string musicBody_ = mediaBody(40 * 1024 + 3, 2);
  TempFolder folder_;
  TestServices services_;
  Text block_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThemWithTheirTexts) {
  wchar_t title[64] = {};
  GetWindowTextW(window_->handle(), title, 64);
  EXPECT_STREQ(title, L"QuelvoV1.2");

  const int dpi = window_->dpi();
  // A run at another resolution says which; the layout must follow it.
  if (const char* expected = std::getenv("QUELVO_EXPECTED_DPI"); expected != nullptr) {
    EXPECT_EQ(dpi, std::atoi(expected));
  }
  const auto scaled = [&](int pixels) { return MulDiv(pixels, dpi, 96); };
  RECT outer;
  GetWindowRect(window_->handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, scaled(310));
  EXPECT_EQ(outer.bottom - outer.top, scaled(436));

  struct Case {
    ControlId id;
    const wchar_t* className;
    RECT place;  // left, top, width, height at 96 dots per inch
    const wchar_t* text;
  };
  const Case cases[] = {
      {kFrameId, L"Static", {6, 7, 290, 393}, L""},
      {kLinkLabelId, L"Static", {21, 19, 80, 24}, L"链接内容 /"},
      {kItemLabelId, L"Static", {87, 19, 80, 24}, L"ITEM- ID："},
      {kKeepOnTopId, L"Button", {215, 19, 72, 24}, L"窗口置顶"},
      {kBoxId, L"Edit", {19, 48, 264, 274}, L""},
      {kClearId, L"Button", {18, 335, 80, 32}, L"清空内容"},
      {kPasteId, L"Button", {111, 335, 80, 32}, L"一键粘贴"},
      {kDownloadId, L"Button", {204, 335, 80, 32}, L"立即下载"},
      {kMusicOnlyId, L"Button", {19, 371, 80, 24}, L"仅下载音乐"},
      {kAutoDownloadId, L"Button", {120, 371, 72, 24}, L"自动下载"},
      {kWatchClipboardId, L"Button", {205, 371, 84, 24}, L"监控剪贴板"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HWND handle = control(c.id);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetParent(handle), window_->handle());
    wchar_t className[32] = {};
    GetClassNameW(handle, className, 32);
    EXPECT_EQ(_wcsicmp(className, c.className), 0) << std::wstring(className).size();
    wchar_t text[64] = {};
    GetWindowTextW(handle, text, 64);
    EXPECT_STREQ(text, c.text);
    RECT place;
    GetWindowRect(handle, &place);
    MapWindowPoints(nullptr, window_->handle(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, scaled(c.place.left));
    EXPECT_EQ(place.top, scaled(c.place.top));
    EXPECT_EQ(place.right - place.left, scaled(c.place.right));
    EXPECT_EQ(place.bottom - place.top, scaled(c.place.bottom));
    if (std::wstring(c.className) == L"Button" && c.id != kClearId && c.id != kPasteId &&
        c.id != kDownloadId) {
      EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
      EXPECT_FALSE(isChecked(c.id));
    }
  }

  const LONG style = GetWindowLongW(control(kBoxId), GWL_STYLE);
  for (LONG wanted : {ES_MULTILINE, ES_WANTRETURN, ES_AUTOVSCROLL, WS_VSCROLL, WS_TABSTOP}) {
    EXPECT_EQ(style & wanted, wanted) << std::hex << wanted;
  }
  // Long lines wrap: there is no sideways scrolling.
  EXPECT_EQ(style & ES_AUTOHSCROLL, 0);
  EXPECT_EQ(style & WS_HSCROLL, 0);
  EXPECT_EQ(style & ES_READONLY, 0);
  // The keyboard starts in the edit box.
  EXPECT_EQ(GetFocus(), control(kBoxId));
}

// Moved to a monitor of another resolution, the window lays itself out anew for it.
TEST_F(MainWindowTest, FollowsAChangeOfResolution) {
  const int newDpi = window_->dpi() == 144 ? 96 : 144;
  RECT suggested{40, 50, 40 + MulDiv(310, newDpi, 96), 50 + MulDiv(436, newDpi, 96)};
  SendMessageW(window_->handle(), WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window_->dpi(), newDpi);
  RECT outer;
  GetWindowRect(window_->handle(), &outer);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right - outer.left, MulDiv(310, newDpi, 96));
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(436, newDpi, 96));
  RECT box;
  GetWindowRect(control(kBoxId), &box);
  MapWindowPoints(nullptr, window_->handle(), reinterpret_cast<POINT*>(&box), 2);
  EXPECT_EQ(box.left, MulDiv(19, newDpi, 96));
  EXPECT_EQ(box.top, MulDiv(48, newDpi, 96));
  EXPECT_EQ(box.right - box.left, MulDiv(264, newDpi, 96));
  EXPECT_EQ(box.bottom - box.top, MulDiv(274, newDpi, 96));
}

// The program's resources are linked into the tests too, so the window here runs as the
// program's does: with the version 6 controls, aware of each monitor's resolution, with its icon.
TEST_F(MainWindowTest, RunsWithTheProgramsManifestIconAndVersion) {
  // The common controls come from the version 6 assembly that the manifest asks for.
  ACTCTX_SECTION_KEYED_DATA redirection{};
  redirection.cbSize = sizeof(redirection);
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &redirection));

  using ThreadContextCall = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using AwarenessCall = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  const auto threadContext = reinterpret_cast<ThreadContextCall>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<AwarenessCall>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_NE(threadContext, nullptr);
  ASSERT_NE(awareness, nullptr);
  EXPECT_EQ(awareness(threadContext()), DPI_AWARENESS_PER_MONITOR_AWARE);

  EXPECT_NE(SendMessageW(window_->handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(window_->handle(), WM_GETICON, ICON_SMALL, 0), 0);

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(self, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
}

TEST_F(MainWindowTest, EditBoxIsWhite) {
  HDC dc = GetDC(control(kBoxId));
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(window_->handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(control(kBoxId))));
  LOGBRUSH colour{};
  ASSERT_NE(GetObjectW(brush, sizeof(colour), &colour), 0);
  EXPECT_EQ(colour.lbColor, RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  ReleaseDC(control(kBoxId), dc);
}

TEST_F(MainWindowTest, EachWriteRunsTheDispatcherOnceAlsoForTheSameText) {
  services_.itemAnswers["12"] = Text();
  window_->writeBox(Text("12"));
  EXPECT_EQ(services_.calls(), (std::vector<std::string>{"item:12"}));
  // The resolver's empty answer replaced the input; the same text written twice resolves twice.
  window_->writeBox(Text("12"));
  window_->writeBox(Text("12"));
  EXPECT_EQ(services_.callCount(), 3u);

  // A block in the box, written once more as it is, is resolved by nobody and stays.
  window_->writeBox(block_);
  window_->writeBox(block_);
  EXPECT_EQ(services_.callCount(), 3u);
  EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
}

TEST_F(MainWindowTest, TypingRunsTheDispatcherOnEachKeystroke) {
  services_.itemAnswers["12"] = Text("resolved");
  SetFocus(control(kBoxId));
  for (wchar_t key : {L'1', L'2'}) {
    PostMessageW(control(kBoxId), WM_CHAR, key, 0);
  }
  ASSERT_TRUE(pumpUntil([&] { return services_.callCount() >= 1; }));
  pumpUntil([] { return true; });
  // "1" alone is no item id; "12" is, and its answer replaced what was typed.
  EXPECT_EQ(services_.calls(), (std::vector<std::string>{"item:12"}));
  EXPECT_EQ(shown().view(), "resolved");
}

TEST_F(MainWindowTest, ShareMessageResolvesToItsBlockReadBackByteForByte) {
  window_->writeBox(gbk(kShareMessage));
  EXPECT_EQ(services_.calls(), (std::vector<std::string>{std::string("share:") + kShareAddress}));
  EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
  EXPECT_EQ(hexOf(window_->boxText().view()), hexOf(block_.view()));
  EXPECT_EQ(services_.downloadsStarted(), 0);
}

TEST_F(MainWindowTest, PasteTakesTheClipboardsTextInGbk) {
  struct Case {
    const wchar_t* clipboard;
    Text expected;
  };
  const Case cases[] = {
      // Hangul has no place in GBK: each such character becomes "?".
      {L"한국 汉字 ok", Text("?? ") + gbk("汉字") + Text(" ok")},
      {L"", Text()},
      {L"line one\r\nline two", Text("line one\r\nline two")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hexOf(c.expected.view()));
    ASSERT_TRUE(testing::setClipboardText(c.clipboard));
    click(kPasteId);
    EXPECT_EQ(hexOf(shown().view()), hexOf(c.expected.view()));
  }
  EXPECT_EQ(services_.callCount(), 0u);

  ASSERT_TRUE(testing::setClipboardText(textToWide(gbk(kShareMessage))));
  click(kPasteId);
  EXPECT_EQ(services_.callCount(), 1u);
  EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
}

TEST_F(MainWindowTest, PasteOfAPictureEmptiesTheBox) {
  window_->writeBox(Text("something"));
  ASSERT_TRUE(testing::setClipboardPicture());
  click(kPasteId);
  EXPECT_EQ(shown().view(), "");
}

// Another program may have the clipboard open at the moment the window reads it. A clipboard
// held for a moment is read once it is free; one that stays held is not taken for an empty one.
TEST_F(MainWindowTest, ReadsAClipboardThatAnotherProgramHoldsForAMoment) {
  for (const ControlId id : {kPasteId, kWatchClipboardId}) {
    SCOPED_TRACE(id);
    window_->writeBox(Text());
    const std::size_t before = services_.callCount();
    ASSERT_TRUE(testing::setClipboardText(textToWide(gbk(kShareMessage))));
    testing::ClipboardHolder holder(std::chrono::milliseconds(50));
    ASSERT_TRUE(holder.held());
    click(id);
    EXPECT_EQ(services_.callCount(), before + 1);
    EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
  }
}

TEST_F(MainWindowTest, AClipboardThatStaysHeldLeavesTheBoxAsItIs) {
  for (const ControlId id : {kPasteId, kWatchClipboardId}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(testing::setClipboardText(L"copied"));
    window_->writeBox(Text("kept"));
    testing::ClipboardHolder holder;
    ASSERT_TRUE(holder.held());
    click(id);
    holder.release();
    EXPECT_EQ(shown().view(), "kept");
  }
}

TEST_F(MainWindowTest, ClearEmptiesTheBox) {
  window_->writeBox(block_);
  click(kClearId);
  EXPECT_EQ(shown().view(), "");
  click(kClearId);
  EXPECT_EQ(shown().view(), "");
  EXPECT_EQ(services_.callCount(), 0u);
}

TEST_F(MainWindowTest, DownloadButtonSavesOnTheWindowsThread) {
  click(kDownloadId);
  // Nothing in the box: nothing fetched, nothing saved, nothing played.
  EXPECT_EQ(services_.downloadsFinished(), 1);
  EXPECT_TRUE(folder_.names().empty());
  EXPECT_TRUE(services_.mediaRequests().empty());
  EXPECT_EQ(window_->soundsStarted(Sound::kSaved), 0);
  EXPECT_EQ(window_->soundsStarted(Sound::kFailed), 0);

  window_->writeBox(block_);
  click(kDownloadId);
  // The button waits for the download: it is done when the click returns.
  EXPECT_EQ(services_.downloadsFinished(), 2);
  EXPECT_EQ(services_.downloadThreads().back(), GetCurrentThreadId());
  EXPECT_TRUE(testing::readFile(savedVideo()) == videoBody_);
  EXPECT_EQ(window_->soundsStarted(Sound::kSaved), 1);
  EXPECT_EQ(services_.mediaRequests(), (std::vector<std::string>{kVideoPath}));
}

TEST_F(MainWindowTest, MusicOnlySavesTheMusicAlone) {
  window_->writeBox(block_);
  click(kMusicOnlyId);
  click(kDownloadId);
  EXPECT_TRUE(testing::readFile(savedMusic()) == musicBody_);
  EXPECT_EQ(folder_.names(), (std::vector<std::wstring>{L"小猫的作品.mp3"}));
  EXPECT_EQ(services_.mediaRequests(), (std::vector<std::string>{kMusicPath}));
  EXPECT_EQ(window_->soundsStarted(Sound::kSaved), 1);
}

TEST_F(MainWindowTest, MediaTheServerDoesNotHaveSavesNothingAndSoundsTheErrorTone) {
  window_->writeBox(makeResultBlock(gbk("小猫的作品"),
                                    Text(TestServices::mediaAddress("/video/missing.mp4")),
                                    Text(TestServices::mediaAddress(kMusicPath))));
  click(kDownloadId);
  EXPECT_EQ(services_.mediaRequests(), (std::vector<std::string>{"/video/missing.mp4"}));
  EXPECT_TRUE(folder_.names().empty());
  EXPECT_EQ(window_->soundsStarted(Sound::kSaved), 0);
  EXPECT_EQ(window_->soundsStarted(Sound::kFailed), 1);
}

TEST_F(MainWindowTest, KeepOnTopPutsTheWindowIntoTheTopmostBandAndOutKeepingItsPlace) {
  RECT before;
  GetWindowRect(window_->handle(), &before);
  const auto topmost = [&] {
    return (GetWindowLongW(window_->handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  };
  EXPECT_FALSE(topmost());
  click(kKeepOnTopId);
  EXPECT_TRUE(isChecked(kKeepOnTopId));
  EXPECT_TRUE(topmost());
  click(kKeepOnTopId);
  EXPECT_FALSE(isChecked(kKeepOnTopId));
  EXPECT_FALSE(topmost());
  RECT after;
  GetWindowRect(window_->handle(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(MainWindowTest, KeepOnTopChangesThisWindowEvenWhenAnotherIsInTheForeground) {
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);
  pumpUntil([] { return true; });
  click(kKeepOnTopId);
  EXPECT_NE(GetWindowLongW(window_->handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetWindowLongW(other, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  DestroyWindow(other);
}

TEST_F(MainWindowTest, AutoDownloadSavesOnAThreadOfItsOwn) {
  click(kAutoDownloadId);
  window_->writeBox(gbk(kShareMessage));
  ASSERT_TRUE(pumpUntil([&] { return services_.downloadsFinished() == 1; }));
  EXPECT_TRUE(testing::readFile(savedVideo()) == videoBody_);
  EXPECT_NE(services_.downloadThreads().front(), GetCurrentThreadId());
  ASSERT_TRUE(pumpUntil([&] { return window_->soundsStarted(Sound::kSaved) == 1; }));
  // One resolution, one worker: the nested run on the written block started none.
  EXPECT_EQ(services_.downloadsStarted(), 1);
  EXPECT_EQ(services_.mediaRequests(), (std::vector<std::string>{kVideoPath}));
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(MainWindowTest, CloseDuringADownloadNeitherWaitsNorLeavesAFile) {
  services_.setMedia(kHeldPath, videoBody_);
  services_.shareAnswers[kShareAddress] =
      makeResultBlock(gbk("小猫的作品"), Text(TestServices::mediaAddress(kHeldPath)),
                      Text(TestServices::mediaAddress(kMusicPath)));
  click(kAutoDownloadId);
  window_->writeBox(gbk(kShareMessage));
  // The worker is in the middle of the body: half of it came, its temporary file exists.
  ASSERT_TRUE(pumpUntil([&] { return services_.holding() && !temporaryFiles().empty(); }));

  // The window goes while the worker waits for the rest; closing does not wait for it.
  const HWND window = window_->handle();
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(services_.downloadsFinished(), 0);
  EXPECT_TRUE(services_.holding());

  // As the program does on its way out: what the downloads still write is given up.
  services_.session()->abandonAll();
  services_.releaseHeld();
  ASSERT_TRUE(pumpUntil([&] { return services_.downloadsFinished() == 1; }));
  EXPECT_EQ(folder_.names(), std::vector<std::wstring>{});
  EXPECT_EQ(window_->soundsStarted(Sound::kSaved), 0);
  EXPECT_EQ(window_->soundsStarted(Sound::kFailed), 0);
}

// Clipboard watching, with copies made by an X program through Wine's clipboard bridge.
class ClipboardWatchTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!testing::XCopier::available()) GTEST_SKIP() << "needs Wine and xclip";
    MainWindowTest::SetUp();
  }

  // Copies the text and waits until the copy went along the whole viewer chain. Wine takes the X
  // clipboard over a moment after a Windows program has written the clipboard (as the test
  // before may have); an X copy made within that moment is overwritten before Wine has seen it,
  // and is never announced. Such a copy is made once more, when Wine has settled.
  bool copyAndWait(const std::string& utf8) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int before = tail_.notifications();
      if (!copier_.copyText(utf8)) return false;
      if (pumpUntil([&] { return tail_.notifications() > before; }, testing::kWaitLimit / 2)) {
        return true;
      }
    }
    return false;
  }

  // What the window and its services did, for a failure's message.
  std::string state() const {
    std::string out = "calls:";
    for (const std::string& call : services_.calls()) out += " [" + call + "]";
    out += "\nmedia requests:";
    for (const std::string& path : services_.mediaRequests()) out += " " + path;
    out += "\ndownloads started " + std::to_string(services_.downloadsStarted()) + ", finished " +
           std::to_string(services_.downloadsFinished());
    out += "\nviewer notifications " + std::to_string(tail_.notifications()) + ":";
    for (const std::string& seen : tail_.seen()) out += " [" + seen + "]";
    out += "\nfiles:";
    for (const std::wstring& name : folder_.names())
      out += " [" + textToUtf8(wideToText(name)) + "]";
    out += "\nbox: " + hexOf(shown().view());
    return out;
  }

  testing::TestViewer tail_;
  testing::XCopier copier_{folder_.path()};
};

TEST_F(ClipboardWatchTest, CheckingTakesTheCurrentContentAtOnce) {
  ASSERT_TRUE(testing::setClipboardText(textToWide(gbk(kShareMessage))));
  click(kWatchClipboardId);
  EXPECT_EQ(services_.callCount(), 1u);
  EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
}

TEST_F(ClipboardWatchTest, CopiedShareMessageWithAutoDownloadSavesWithoutAClick) {
  tail_.join();
  click(kAutoDownloadId);
  click(kWatchClipboardId);
  const std::size_t before = services_.callCount();
  ASSERT_TRUE(copyAndWait(kShareMessage)) << state();
  ASSERT_TRUE(pumpUntil([&] { return services_.callCount() > before; })) << state();
  ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(savedVideo()); })) << state();
  // Each announcement starts a download of its own. A read of the file while another download
  // replaces it with the same bytes can fail to open it for that moment, so the file is read
  // when all of them are over.
  ASSERT_TRUE(pumpUntil([&] {
    return services_.downloadsFinished() >= 1 &&
           services_.downloadsFinished() == services_.downloadsStarted();
  })) << state();
  const std::string saved = testing::readFile(savedVideo());
  EXPECT_TRUE(saved == videoBody_)
      << "read " << saved.size() << " of " << videoBody_.size() << " bytes\n"
      << state();
  EXPECT_EQ(services_.calls().back(), std::string("share:") + kShareAddress);
  // Wine's bridge to the X clipboard may announce one copy more than once, and each announcement
  // is resolved and downloaded again: only the video was asked for, however often.
  const std::vector<std::string> requests = services_.mediaRequests();
  ASSERT_FALSE(requests.empty());
  for (const std::string& path : requests) EXPECT_EQ(path, kVideoPath);
}

TEST_F(ClipboardWatchTest, SameTextCopiedTwiceResolvesTwice) {
  tail_.join();
  click(kWatchClipboardId);
  const std::size_t before = services_.callCount();
  ASSERT_TRUE(copyAndWait(kShareMessage));
  ASSERT_TRUE(pumpUntil([&] { return services_.callCount() == before + 1; }));
  ASSERT_TRUE(copyAndWait(kShareMessage));
  ASSERT_TRUE(pumpUntil([&] { return services_.callCount() == before + 2; }));
  EXPECT_EQ(hexOf(shown().view()), hexOf(block_.view()));
}

TEST_F(ClipboardWatchTest, CopiedPictureEmptiesTheBox) {
  tail_.join();
  click(kWatchClipboardId);
  window_->writeBox(Text("something"));
  const int before = tail_.notifications();
  ASSERT_TRUE(copier_.copyPicture());
  ASSERT_TRUE(pumpUntil([&] { return tail_.notifications() > before; }));
  ASSERT_TRUE(pumpUntil([&] { return shown().empty(); }));
}

TEST_F(ClipboardWatchTest, AfterAnUncheckNothingArrives) {
  click(kWatchClipboardId);
  click(kWatchClipboardId);
  window_->writeBox(Text("kept"));
  // The test's viewer joins after the window left: it hears every copy, and would pass it on to
  // the label if the label were still in the chain.
  tail_.join();
  const std::size_t before = services_.callCount();
  ASSERT_TRUE(copyAndWait(kShareMessage));
  EXPECT_EQ(shown().view(), "kept");
  EXPECT_EQ(services_.callCount(), before);
}

TEST_F(ClipboardWatchTest, ViewerThatLeavesIsSkippedAndTheChainStaysWhole) {
  testing::TestViewer leaving;
  tail_.join();
  leaving.join();
  click(kWatchClipboardId);
  // The viewer after the label leaves; the label now passes notifications to the one after it.
  leaving.leave();
  const int leavingBefore = leaving.notifications();
  const std::size_t before = services_.callCount();
  ASSERT_TRUE(copyAndWait(kShareMessage));
  EXPECT_EQ(leaving.notifications(), leavingBefore);
  ASSERT_TRUE(pumpUntil([&] { return services_.callCount() == before + 1; }));

  // Closing the window takes the label out of the chain; the rest keeps hearing copies.
  window_.reset();
  ASSERT_TRUE(copyAndWait("after the window"));
}

// Not a check: the picture of the window for the documentation, saved where the run asks.
TEST_F(MainWindowTest, SavesAPictureOfTheWindow) {
  const char* target = std::getenv("QUELVO_WINDOW_PICTURE");
  if (target == nullptr) GTEST_SKIP() << "no picture asked for";
  window_->writeBox(block_);
  SetForegroundWindow(window_->handle());
  RedrawWindow(window_->handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  // The screen shows the window once the white of the edit box has reached it.
  RECT box;
  GetWindowRect(control(kBoxId), &box);
  HDC screen = GetDC(nullptr);
  EXPECT_TRUE(pumpUntil([&] {
    return GetPixel(screen, (box.left + box.right) / 2, box.bottom - 4) == RGB(255, 255, 255);
  }));
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(testing::saveWindowPicture(window_->handle(), testing::windowsPath(target)));
}

}  // namespace
}  // namespace quelvo
