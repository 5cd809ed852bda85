#pragma once

// What the window's tests share: message pumping with a bounded wait, a folder of their own,
// the clipboard set from inside, copies made by an X program, and the window's services with
// stand-in resolvers and a download that saves what the box names.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_windows/main_window.h"
#include "download/media_downloader.h"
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

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  HWND window_ = nullptr;
  HWND next_ = nullptr;
  bool joined_ = false;
  int notifications_ = 0;
};

// The stand-in resolvers and download, with what they saw.
class FakeServices {
 public:
  // A resolver's answer for an input, by the resolver's kind.
  std::map<std::string, Text> shareAnswers;
  std::map<std::string, Text> itemAnswers;
  std::map<std::string, Text> xiguaAnswers;
  // The media behind each address.
  std::map<std::string, std::string> media;
  // When set, each download waits on it before saving.
  HANDLE holdDownloads = nullptr;

  WindowServices services(const std::filesystem::path& outputFolder);

  std::vector<std::string> calls() const;
  std::size_t callCount() const;
  int downloadsFinished() const { return finished_.load(); }
  int downloadsStarted() const { return started_.load(); }
  std::vector<DWORD> downloadThreads() const;

 private:
  Text resolve(const char* kind, const std::map<std::string, Text>& answers, const Text& input);
  void download(DownloadHost& host);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<DWORD> threads_;
  std::atomic<int> started_{0};
  std::atomic<int> finished_{0};
};

// The file's bytes, or the empty string when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A path given by the Unix side (it begins with "/") as the Windows side names it; any other
// path as it is.
std::filesystem::path windowsPath(const std::string& path);

// The window's picture as a 24-bit BMP file.
bool saveWindowPicture(HWND window, const std::filesystem::path& file);

}  // namespace quelvo::testing
