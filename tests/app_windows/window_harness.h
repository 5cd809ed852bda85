#pragma once

// What the window's tests share: message pumping with a bounded wait, a folder of their own,
// the clipboard set from inside, copies made by an X program, and the window's services: resolvers
// that answer what a test tells them, and the real download, fetching over loopback from a media
// server of the tests' own and saving in a session of its own.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_windows/main_window.h"
#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "http/http_client.h"
#include "support/loopback_server.h"
#include "text/text.h"

namespace quelvo::testing {

inline constexpr std::chrono::seconds kWaitLimit{20};

// Runs the thread's messages until the condition holds or the limit passes; whether it held.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = kWaitLimit);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::vector<std::wstring> names() const;

 private:
  std::filesystem::path path_;
};

// Puts the Unicode text on the clipboard, as another program's copy would.
bool setClipboardText(const std::wstring& text);
// Puts a small picture, and nothing else, on the clipboard.
bool setClipboardPicture();

// Holds the clipboard open on a thread of its own, as another program does for a moment while it
// reads or writes the clipboard.
class ClipboardHolder {
 public:
  // Returns once the holder's thread has the clipboard open, or could not open it (held() says
  // which). The clipboard is let go when holdFor has passed, at release(), or at the end.
  explicit ClipboardHolder(std::chrono::milliseconds holdFor = kWaitLimit);
  ~ClipboardHolder();
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  bool held() const { return held_; }
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool opened_ = false;
  bool held_ = false;
  bool release_ = false;
  std::thread thread_;
};

// Copies through the X clipboard with xclip, as a program outside the Windows world does. The
// content is written to a file first, so that no shell quoting stands between it and xclip.
class XCopier {
 public:
  explicit XCopier(const std::filesystem::path& folder) : folder_(folder) {}
  bool copyText(const std::string& utf8);
  bool copyPicture();
  static bool available();

 private:
  bool run(const std::filesystem::path& file, const char* type);
  std::filesystem::path folder_;
  int files_ = 0;
};

// Receives the clipboard-viewer chain's notifications in a window of its own, to show when a
// notification has gone all the way along the chain.
class TestViewer {
 public:
  TestViewer();
  ~TestViewer();
  void join();
  void leave();
  HWND handle() const { return window_; }
  HWND next() const { return next_; }
  int notifications() const { return notifications_; }
  // What each notification found on the clipboard, without asking its owner for any data:
  // "formats <count>", and " text" when text is among them.
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
  HWND next_ = nullptr;
  bool joined_ = false;
  int notifications_ = 0;
  std::vector<std::string> seen_;
};

// The window's services for the tests: stand-in resolvers with what they saw, and the real
// MediaDownloader, whose client sends the media host's requests (plain http only) to a loopback
// server. That server answers each path with the body given by setMedia(); a path under "/held/"
// sends the first half of its body and then waits until releaseHeld() before it sends the rest,
// so that a test can act while a download is surely under way.
class TestServices {
 public:
  TestServices();
  // Lets held answers go, waits (bounded) for the downloads still running and stops the server.
  ~TestServices();
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  // Whether the media server is listening.
  bool ready() const { return ready_; }

  // A resolver's answer for an input, by the resolver's kind.
  std::map<std::string, Text> shareAnswers;
  std::map<std::string, Text> itemAnswers;
  std::map<std::string, Text> xiguaAnswers;

  // The media server answers path (on the media host) with 200 and this body from now on.
  void setMedia(const std::string& path, std::string body);
  // The http:// address of path on the media host.
  static std::string mediaAddress(const std::string& path);
  // Whether a held answer has sent its first half and waits.
  bool holding() const;
  void releaseHeld();
  // The media requests that reached the server, by path.
  std::vector<std::string> mediaRequests() const;

  WindowServices services(const std::filesystem::path& outputFolder);
  const std::shared_ptr<SaveSession>& session() const { return session_; }

  std::vector<std::string> calls() const;
  std::size_t callCount() const;
  int downloadsFinished() const { return finished_.load(); }
  int downloadsStarted() const { return started_.load(); }
  std::vector<DWORD> downloadThreads() const;

 private:
  Text resolve(const char* kind, const std::map<std::string, Text>& answers, const Text& input);
  void download(DownloadHost& host);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  int holding_ = 0;
  std::map<std::string, std::string> media_;
  std::vector<std::string> calls_;
  std::vector<DWORD> threads_;
  std::atomic<int> started_{0};
  std::atomic<int> finished_{0};

  LoopbackServer server_;
  bool ready_ = false;
  std::unique_ptr<HttpClient> client_;
  std::shared_ptr<SaveSession> session_ = SaveSession::create();
};

// The file's bytes, or the empty string when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A path given by the Unix side (it begins with "/") as the Windows side names it; any other
// path as it is.
std::filesystem::path windowsPath(const std::string& path);

// The window's picture as a 24-bit BMP file.
bool saveWindowPicture(HWND window, const std::filesystem::path& file);

}  // namespace quelvo::testing
