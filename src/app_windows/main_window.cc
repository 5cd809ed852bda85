#include "app_windows/main_window.h"

#include <commctrl.h>

#include <optional>
#include <utility>

#include "app_windows/clipboard_viewer.h"
#include "app_windows/win32_text.h"

namespace quelvo {

namespace {

constexpr wchar_t kWindowClass[] = L"QuelvoMainWindow";
// The icon in the program's resources.
constexpr int kIconResource = 1;
// The controls' type size, in points.
constexpr int kFontPoints = 9;

// The per-monitor calls of Windows 10; looked up at run time so that an older system still
// starts, at the system's one resolution.
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Call>
Call userCall(const char* name) {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  return user != nullptr
             ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(user, name)))
             : nullptr;
}

int windowDpi(HWND window) {
  if (const auto call = userCall<GetDpiForWindowCall>("GetDpiForWindow"); call != nullptr) {
    if (const UINT dpi = call(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, USER_DEFAULT_SCREEN_DPI); }

std::size_t slotOf(ControlId id) { return static_cast<std::size_t>(id - kFrameId); }

int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool hasFamily(HDC dc, const wchar_t* family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The system's Chinese interface font, or the nearest that the system has; the message font of
// the desktop when none of them is there.
HFONT makeFont(int dpi) {
  static constexpr const wchar_t* kFamilies[] = {
      L"Microsoft YaHei UI", L"Microsoft YaHei", L"WenQuanYi Micro Hei",
      L"Noto Sans CJK SC",   L"SimSun",          L"NSimSun"};
  LOGFONTW font{};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    font = metrics.lfMessageFont;
  }
  HDC screen = GetDC(nullptr);
  for (const wchar_t* family : kFamilies) {
    if (hasFamily(screen, family)) {
      wcsncpy(font.lfFaceName, family, LF_FACESIZE - 1);
      font.lfCharSet = GB2312_CHARSET;
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  font.lfHeight = -MulDiv(kFontPoints, dpi, 72);
  font.lfWidth = 0;
  font.lfQuality = CLEARTYPE_QUALITY;
  return CreateFontIndirectW(&font);
}

struct ControlClass {
  const wchar_t* className;
  DWORD style;
  DWORD extendedStyle;
};

ControlClass controlClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::kFrame:
      return {L"STATIC", SS_ETCHEDFRAME, 0};
    case ControlKind::kLabel:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::kCheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::kEditBox:
      // No ES_AUTOHSCROLL: long lines wrap instead of scrolling sideways.
      return {L"EDIT",
              ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::kButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
  }
  return {L"STATIC", 0, 0};
}

bool registerClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance, kWindowClass, &windowClass)) return true;
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::create(WindowServices services, SoundOutput sounds,
                                               CloseAction onClose) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerClass(instance)) return nullptr;
  INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common);

  std::unique_ptr<MainWindow> window(new MainWindow(std::move(sounds), onClose));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND handle = CreateWindowExW(0, kWindowClass, kWindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                kOuterWidth, kOuterHeight, nullptr, nullptr, instance, nullptr);
  if (handle == nullptr) return nullptr;
  window->window_ = handle;
  SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
  window->buildControls(std::move(services));
  return window;
}

MainWindow::MainWindow(SoundOutput sounds, CloseAction onClose)
    : sounds_(std::move(sounds)), onClose_(onClose) {}

MainWindow::~MainWindow() {
  if (IsWindow(window_)) {
    closing();
    // The object goes first: the window's last messages must not reach it.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  viewer_.reset();
  if (font_ != nullptr) DeleteObject(font_);
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

HWND MainWindow::control(ControlId id) const { return controls_[slotOf(id)]; }

void MainWindow::buildControls(WindowServices services) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlLayout& layout : kControlLayouts) {
    const ControlClass kind = controlClass(layout.kind);
    controls_[slotOf(layout.id)] = CreateWindowExW(
        kind.extendedStyle, kind.className, layout.text, WS_CHILD | WS_VISIBLE | kind.style, 0, 0,
        0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance, nullptr);
  }
  // No limit below the system's own on what the box holds.
  SendMessageW(control(kBoxId), EM_SETLIMITTEXT, 0, 0);

  dpi_ = windowDpi(window_);
  layOut();

  handlers_ = std::make_unique<WindowHandlers>(*this, std::move(services));
  viewer_ =
      std::make_unique<ClipboardViewer>(control(kLinkLabelId), [this] { writeClipboardText(); });
}

// Places the window and its controls for the current resolution, keeping the window's top-left.
void MainWindow::layOut() {
  HFONT font = makeFont(dpi_);
  for (const ControlLayout& layout : kControlLayouts) {
    HWND control = controls_[slotOf(layout.id)];
    SetWindowPos(control, layout.kind == ControlKind::kFrame ? HWND_BOTTOM : nullptr,
                 scaled(layout.left, dpi_), scaled(layout.top, dpi_), scaled(layout.width, dpi_),
                 scaled(layout.height, dpi_),
                 SWP_NOACTIVATE | (layout.kind == ControlKind::kFrame ? 0 : SWP_NOZORDER));
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
  loadIcons();
  SetWindowPos(window_, nullptr, 0, 0, scaled(kOuterWidth, dpi_), scaled(kOuterHeight, dpi_),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
}

// The icons drawn for the current resolution: the caption's and the task switcher's.
void MainWindow::loadIcons() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto load = [&](int size) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                         scaled(size, dpi_), scaled(size, dpi_), 0));
  };
  HICON switcherIcon = load(32);
  HICON captionIcon = load(16);
  if (switcherIcon != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(switcherIcon));
  }
  if (captionIcon != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(captionIcon));
  }
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
  bigIcon_ = switcherIcon;
  smallIcon_ = captionIcon;
}

void MainWindow::show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(control(kBoxId));
}

Text MainWindow::boxText() {
  HWND box = control(kBoxId);
  const int length = GetWindowTextLengthW(box);
  if (length <= 0) return Text();
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(box, wide.data(), length + 1);
  wide.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return wideToText(wide);
}

void MainWindow::writeBox(const Text& text) {
  HWND box = control(kBoxId);
  ++writing_;
  SetWindowTextW(box, textToWide(text).c_str());
  --writing_;
  // The box reports a write from code for some texts and not for others (never in a multi-line
  // box, never for the text it already holds): its own report is held back above, and the
  // change is raised here once for every write.
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kBoxId, EN_CHANGE), reinterpret_cast<LPARAM>(box));
}

void MainWindow::writeClipboardText() {
  if (std::optional<Text> text = readClipboardText()) writeBox(*text);
}

bool MainWindow::autoDownload() { return checked(kAutoDownloadId); }

bool MainWindow::musicOnly() { return checked(kMusicOnlyId); }

void MainWindow::postToWindowThread(std::function<void()> call) {
  {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  PostMessageW(window_, kPostedCallsMessage, 0, 0);
}

void MainWindow::runPostedCalls() {
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(postedMutex_);
    calls.swap(posted_);
  }
  for (const auto& call : calls) call();
}

// The window goes: the download workers still running get nothing from it from now on, and none
// is waited for; calls they posted and that have not run yet are dropped.
void MainWindow::closing() {
  closed_ = true;
  // A handler still running (the window may close while a resolver waits for the network and
  // lets messages through) keeps the handlers until it returns.
  if (running_ == 0) handlers_.reset();
  const std::lock_guard lock(postedMutex_);
  posted_.clear();
}

template <typename Handler>
void MainWindow::runHandler(Handler handler) {
  if (!handlers_) return;
  ++running_;
  handler(*handlers_);
  --running_;
  if (closed_ && running_ == 0) handlers_.reset();
}

bool MainWindow::checked(ControlId id) const {
  return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::keepOnTop(bool on) {
  // The program's own window: the foreground window at this moment may belong to another
  // program when the box was toggled by the keyboard or by a message.
  SetWindowPos(window_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void MainWindow::playSound(Sound sound) {
  ++soundsStarted_[static_cast<int>(sound)];
  if (sounds_) sounds_(sound);
}

void MainWindow::command(int id, int notification) {
  switch (id) {
    case kBoxId:
      if (notification == EN_CHANGE && writing_ == 0) {
        runHandler([](WindowHandlers& handlers) { handlers.boxChanged(); });
      }
      break;
    case kPasteId:
      if (notification == BN_CLICKED) writeClipboardText();
      break;
    case kClearId:
      if (notification == BN_CLICKED) writeBox(Text());
      break;
    case kDownloadId:
      if (notification == BN_CLICKED) {
        runHandler([](WindowHandlers& handlers) { handlers.downloadClicked(); });
      }
      break;
    case kKeepOnTopId:
      if (notification == BN_CLICKED) keepOnTop(checked(kKeepOnTopId));
      break;
    case kWatchClipboardId:
      if (notification == BN_CLICKED) {
        if (checked(kWatchClipboardId)) {
          viewer_->join();
        } else {
          viewer_->leave();
        }
      }
      break;
    default:
      break;
  }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case kPostedCallsMessage:
      runPostedCalls();
      return 0;
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_CTLCOLORSTATIC: {
      // The two captions overlap by a few pixels: each draws only its text, over the window's
      // own background, so that neither paints over the other's letters.
      HWND control = reinterpret_cast<HWND>(lParam);
      const int id = GetDlgCtrlID(control);
      if (id == kLinkLabelId || id == kItemLabelId) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      break;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      layOut();
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) lastFocus_ = GetFocus();
      break;
    case WM_SETFOCUS:
      SetFocus(lastFocus_ != nullptr && IsChild(window_, lastFocus_) ? lastFocus_
                                                                     : control(kBoxId));
      return 0;
    case WM_DESTROY:
      closing();
      if (onClose_ == CloseAction::kQuitMessageLoop) PostQuitMessage(0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace quelvo
