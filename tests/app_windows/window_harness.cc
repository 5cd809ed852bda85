// The test server's header needs Winsock declared before the rest of the system's headers.
// clang-format off
#include <winsock2.h>
// clang-format on

#include "window_harness.h"

#include <httplib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "app_windows/win32_text.h"
#include "download/result_block.h"
#include "support/stand_in_services.h"

namespace quelvo::testing {

// Each round drains every queued message before testing the condition, so a handler's effects are
// visible to it. The condition is tested before the clock, so one that already holds gives true
// even with a zero limit. Between rounds the thread sleeps until input arrives or 20 ms pass, so a
// 100 ms limit means about five short waits, not a busy loop.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Tries up to 16 random names. If all of them fail, path_ stays empty and the destructor removes
// nothing.
TempFolder::TempFolder() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    auto candidate = base / ("quelvo-window-test-" + std::to_string(random()));
    std::error_code error;
    // create_directory gives false both for a name already taken and for an error, and in either
    // case the next attempt draws a new name.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error code keeps the destructor from throwing. The folder and everything in it goes.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::wstring> TempFolder::names() const {
  std::vector<std::wstring> out;
  std::error_code ignored;
  // With the error-code overload, a folder that cannot be read yields no entries, so the result is
  // empty rather than an exception. The order is whatever the directory iteration gives.
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    out.push_back(entry.path().filename().wstring());
  }
  return out;
}

namespace {

// Opens the clipboard, for the window given or for no window; another program (Wine's own bridge
// to X) may hold it a moment, so the open is tried until it succeeds or the limit passes.
bool openClipboard(HWND owner = nullptr) {
  // Each failed try pumps this thread's messages and waits briefly before trying again, up to five
  // seconds in all.
  return pumpUntil([owner] { return OpenClipboard(owner) != FALSE; }, std::chrono::seconds(5));
}

}  // namespace

bool setClipboardText(const std::wstring& text) {
  // When the clipboard stays held past the limit, nothing is changed and the call reports false.
  if (!openClipboard()) return false;
  EmptyClipboard();
  // Counts the terminating null: "ab" with a two-byte wchar_t gives (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool done = false;
  if (block != nullptr) {
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    // Once SetClipboardData accepts the block, the system owns it. It is freed here only when the
    // call refused it.
    done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!done) GlobalFree(block);
  }
  // Closed on every path after a successful open, so the clipboard is never left held by this
  // call.
  CloseClipboard();
  return done;
}

// The constructor waits on opened_, so held() is settled by the time it returns. The thread keeps
// the clipboard until release_ is set or holdFor passes, whichever comes first.
ClipboardHolder::ClipboardHolder(std::chrono::milliseconds holdFor) {
  thread_ = std::thread([this, holdFor] {
    // Opened for a window of the holder's own: Wine lets every opener without a window share
    // the clipboard, as if they were one.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // Opening is tried only with a window. openClipboard retries for up to five seconds, pumping
    // this thread's messages.
    const bool open = window != nullptr && openClipboard(window);
    std::unique_lock lock(mutex_);
    held_ = open;
    // Set even when opening failed, so the constructor's wait always ends.
    opened_ = true;
    changed_.notify_all();
    if (open) {
      // The wait gives up mutex_ while it sleeps, so release() can set release_. The clipboard is
      // then closed on the same thread that opened it.
      changed_.wait_for(lock, holdFor, [&] { return release_; });
      CloseClipboard();
    }
    // The window is destroyed on the thread that created it.
    if (window != nullptr) DestroyWindow(window);
  });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return opened_; });
}

// release() wakes a thread still waiting out holdFor, and join() returns only after the clipboard
// is closed and the window is gone.
ClipboardHolder::~ClipboardHolder() {
  release();
  thread_.join();
}

void ClipboardHolder::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex so the holder's predicate cannot miss it between its check
    // and its wait.
    release_ = true;
  }
  changed_.notify_all();
}

bool setClipboardPicture() {
  if (!openClipboard()) return false;
  EmptyClipboard();
  // A 2 x 2 bitmap of 32 bits per pixel.
  const std::size_t bytes = sizeof(BITMAPINFOHEADER) + 16;
  // GMEM_ZEROINIT leaves the 16 pixel bytes (2 x 2 pixels x 4 bytes) black and every header field
  // not set below zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  bool done = false;
  if (block != nullptr) {
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 2;
    header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    GlobalUnlock(block);
    // Same ownership rule as for text: the block belongs to the system once it is accepted.
    done = SetClipboardData(CF_DIB, block) != nullptr;
    if (!done) GlobalFree(block);
  }
  CloseClipboard();
  return done;
}

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);

// The Unix path of a file, through the system's own call for that; empty outside Wine.
std::string unixPath(const std::filesystem::path& path) {
  // The call is looked up at run time. Where kernel32 has no such export, GetProcAddress gives
  // null and the result is empty.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto call = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (call == nullptr) return {};
  char* name = call(path.c_str());
  if (name == nullptr) return {};
  std::string out(name);
  // The name was allocated on the process heap, so it is freed there once it has been copied.
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// A 1 x 1 PNG picture.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
    0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
    0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

// Needs both the Unix-path call to work and xclip to exist at its Unix location, seen through its
// Windows name.
bool XCopier::available() {
  return !unixPath(std::filesystem::temp_directory_path()).empty() &&
         GetFileAttributesW(windowsPath("/usr/bin/xclip").c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool XCopier::copyText(const std::string& utf8) {
  // The counter gives each copy a file of its own: copyText then copyPicture writes copy-1.txt,
  // then copy-2.png.
  const auto file = folder_ / ("copy-" + std::to_string(++files_) + ".txt");
  // The temporary stream is flushed and closed at the end of this statement, before run() starts
  // xclip.
  std::ofstream(file, std::ios::binary) << utf8;
  return run(file, "UTF8_STRING");
}

bool XCopier::copyPicture() {
  const auto file = folder_ / ("copy-" + std::to_string(++files_) + ".png");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof(kPng));
  return run(file, "image/png");
}

// Fails without starting anything when the Unix path cannot be had. The path is quoted so that
// spaces in it survive the command line.
bool XCopier::run(const std::filesystem::path& file, const char* type) {
  const std::string path = unixPath(file);
  if (path.empty()) return false;
  // Wine starts a Unix program given by its Unix path; xclip stays behind to serve the copy
  // until another copy replaces it.
  std::wstring command = L"/usr/bin/xclip -selection clipboard -t ";
  command += textToWide(Text(type)) + L" -i \"" + textToWide(Text(path)) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // command.data() gives the writable buffer that CreateProcessW requires for its command line.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Both handles are closed without waiting, so true means only that xclip started, not that the
  // copy is already being served.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The object pointer is stored in the window's user data so the static procedure can find it.
// Messages that arrive before that store see null and go to DefWindowProcW.
TestViewer::TestViewer() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TestViewer::procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QuelvoTestViewer";
  RegisterClassW(&windowClass);
  window_ = CreateWindowExW(0, L"QuelvoTestViewer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Leaving first repairs the viewer chain before the window disappears from it.
TestViewer::~TestViewer() {
  leave();
  DestroyWindow(window_);
}

void TestViewer::join() {
  if (joined_) return;
  joined_ = true;
  // joined_ makes a second join do nothing. The returned window is the next viewer, the one each
  // notification is forwarded to.
  next_ = SetClipboardViewer(window_);
}

void TestViewer::leave() {
  if (!joined_) return;
  joined_ = false;
  // Tells the chain that next_ now follows whoever came before this window. Calling leave() twice,
  // or without joining, does nothing.
  ChangeClipboardChain(window_, next_);
}

LRESULT CALLBACK TestViewer::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TestViewer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    // Only counts formats and tests for text, without opening the clipboard. With two formats that
    // include text, the entry is "formats 2 text".
    if (message == WM_DRAWCLIPBOARD) {
      ++self->notifications_;
      self->seen_.push_back("formats " + std::to_string(CountClipboardFormats()) +
                            (IsClipboardFormatAvailable(CF_UNICODETEXT) ? " text" : ""));
      if (self->next_ != nullptr) SendMessageW(self->next_, message, wParam, lParam);
      return 0;
    }
    if (message == WM_CHANGECBCHAIN) {
      // When the window leaving is this one's next, the link skips past it; otherwise the news
      // travels on down the chain.
      if (reinterpret_cast<HWND>(wParam) == self->next_) {
        self->next_ = reinterpret_cast<HWND>(lParam);
      } else if (self->next_ != nullptr) {
        SendMessageW(self->next_, message, wParam, lParam);
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TestServices::TestServices() {
  // One handler serves every GET path. The body is copied under the lock and served after the lock
  // is released.
  server_.on("GET", ".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::string body;
    {
      std::lock_guard lock(mutex_);
      const auto found = media_.find(request.path);
      if (found == media_.end()) {
        response.status = 404;
        return;
      }
      body = found->second;
    }
    if (!request.path.starts_with("/held/")) {
      response.set_content(body, "video/mp4");
      return;
    }
    // A 10-byte body sends bytes 0 to 4, then waits and sends 5 to 9. An 11-byte body sends 5
    // bytes, then 6. A 1-byte body has half 0, so it waits before sending anything.
    const std::size_t half = body.size() / 2;
    response.set_content_provider(
        body.size(), "video/mp4",
        [this, body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < half) return sink.write(body.data() + offset, half - offset);
          std::unique_lock lock(mutex_);
          ++holding_;
          // holding_ counts the waiters so holding() can see them. The wait gives up mutex_, so
          // setMedia() and releaseHeld() still run.
          const bool released = released_.wait_for(lock, kWaitLimit, [&] { return release_; });
          --holding_;
          lock.unlock();
          // A release that never comes cuts the body short rather than holding the server.
          return released && sink.write(body.data() + offset, body.size() - offset);
        });
  });
  // The client is built even when the server failed to start; ready() reports which happened.
  ready_ = server_.start();
  platform::TransportConfig transport;
  // Requests for kMediaHost on port 80 go to the loopback server. A 10 s stall limit ends a stuck
  // download well inside the 20 s kWaitLimit.
  transport.routes.push_back(server_.route(std::string(kMediaHost), 80));
  transport.stallLimit = std::chrono::seconds(10);
  client_ = HttpClient::create(HttpClientConfig{std::move(transport), {}});
}

TestServices::~TestServices() {
  // Releasing first frees every held answer so that running downloads can end.
  releaseHeld();
  // The workers use the client and the server; a test that failed half-way may have left one.
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  // Compares counts rather than waiting on each download. One that never returns lets the loop
  // give up after kWaitLimit, and the server stops anyway.
  while (started_.load() != finished_.load() && std::chrono::steady_clock::now() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  server_.stop();
}

void TestServices::setMedia(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier body for that path, for requests that arrive afterwards.
  media_[path] = std::move(body);
}

std::string TestServices::mediaAddress(const std::string& path) {
  // Always plain http with no port, which the client's route sends to port 80 on the loopback
  // server.
  return "http://" + std::string(kMediaHost) + path;
}

bool TestServices::holding() const {
  std::lock_guard lock(mutex_);
  return holding_ > 0;
}

void TestServices::releaseHeld() {
  {
    std::lock_guard lock(mutex_);
    // release_ is never reset, so after this call every held path answers in full at once.
    release_ = true;
  }
  released_.notify_all();
}

std::vector<std::string> TestServices::mediaRequests() const {
  std::vector<std::string> out;
  for (const RecordedRequest& request : server_.requests()) out.push_back(request.path);
  return out;
}

WindowServices TestServices::services(const std::filesystem::path& outputFolder) {
  WindowServices services;
  // Each resolver records the call under its kind and answers from its map; an input with no entry
  // gives an empty Text.
  services.resolvers.share = [this](const Text& in) { return resolve("share", shareAnswers, in); };
  services.resolvers.item = [this](const Text& in) { return resolve("item", itemAnswers, in); };
  services.resolvers.xigua = [this](const Text& in) { return resolve("xigua", xiguaAnswers, in); };
  // The lambdas capture this, so the services must not outlive this object.
  services.download = [this](DownloadHost& host) { download(host); };
  services.outputFolder = outputFolder;
  return services;
}

Text TestServices::resolve(const char* kind, const std::map<std::string, Text>& answers,
                           const Text& input) {
  std::lock_guard lock(mutex_);
  // Calls are recorded in the order they arrive, for example "share:abc" for share resolving
  // "abc".
  calls_.push_back(std::string(kind) + ":" + std::string(input.view()));
  const auto found = answers.find(std::string(input.view()));
  return found != answers.end() ? found->second : Text();
}

// The real download, counted and with the thread it ran on noted.
void TestServices::download(DownloadHost& host) {
  // started_ rises before the work and finished_ after it, so the destructor sees downloads still
  // running as a difference between the two.
  ++started_;
  {
    std::lock_guard lock(mutex_);
    threads_.push_back(GetCurrentThreadId());
  }
  // All the work happens in the temporary MediaDownloader, and every download here shares
  // session_.
  MediaDownloader(host, *client_, session_);
  ++finished_;
}

std::vector<std::string> TestServices::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t TestServices::callCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

std::vector<DWORD> TestServices::downloadThreads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives the empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path windowsPath(const std::string& path) {
  using DosFileName = WCHAR*(CDECL*)(LPCSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto call = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  // A relative path, a missing Wine call or a failed conversion (below) all give the path back
  // unchanged.
  if (path.empty() || path.front() != '/' || call == nullptr) return std::filesystem::path(path);
  WCHAR* name = call(path.c_str());
  if (name == nullptr) return std::filesystem::path(path);
  std::filesystem::path out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Copies from the screen at the window's rectangle, so anything covering the window is captured
// too. A positive height makes the rows run bottom-up.
bool saveWindowPicture(HWND window, const std::filesystem::path& file) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The window as the screen shows it, its frame and caption included.
  const bool copied =
      BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY) != FALSE;
  // Makes sure the BitBlt has finished before the pixels are read straight from memory.
  GdiFlush();
  // Rows are padded to four bytes, as both the DIB section and BMP lay them out: a width of 5
  // gives 15 bytes, rounded up to 16.
  const int stride = ((width * 3 + 3) / 4) * 4;
  const DWORD imageBytes = static_cast<DWORD>(stride * height);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  // A 24-bit bitmap has no colour table, so the pixels follow the two headers directly.
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + imageBytes;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof(header));
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(BITMAPINFOHEADER));
  out.write(static_cast<const char*>(pixels), imageBytes);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // True only when the screen copy and every write succeeded.
  return copied && out.good();
}

}  // namespace quelvo::testing
