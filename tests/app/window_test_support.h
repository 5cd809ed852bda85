#pragma once

// What the window's tests share: a loopback server for media, the window's services with the
// real download, and small helpers for texts and files.

#include <httplib.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "download/media_downloader.h"
#include "download/result_block.h"
#include "support/gbk.h"
#include "support/temp_folder.h"
#include "text/encoding.h"

namespace quelvo::testing {

// Answers GET for the paths it was given, 404 for every other one.
class MediaServer {
 public:
  MediaServer() {
    server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      ++hits_[request.path];
      const auto found = bodies_.find(request.path);
      if (found == bodies_.end()) {
        response.status = 404;
        response.set_content("<html>not here</html>", "text/html");
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 200 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~MediaServer() {
    server_.stop();
    thread_.join();
  }

  bool running() const { return port_ > 0 && server_.is_running(); }
  Text address(const std::string& path) const {
    return Text("http://127.0.0.1:" + std::to_string(port_) + path);
  }
  void setBody(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> hits_;
};

// A client of the tests' own for the downloads of one window, alive as long as any copy of the
// download that holds it.
inline std::shared_ptr<HttpClient> testClient() {
  return std::shared_ptr<HttpClient>(HttpClient::create(HttpClientConfig{}));
}

// The real download, saving into folder; resolvers that fail, for a test to replace.
inline WindowServices testServices(const std::filesystem::path& folder) {
  WindowServices services;
  services.resolvers = {[](const Text&) { return Text(); }, [](const Text&) { return Text(); },
                        [](const Text&) { return Text(); }};
  services.download = [client = testClient()](DownloadHost& host) {
    MediaDownloader(host, *client, SaveSession::create());
  };
  services.outputFolder = folder;
  return services;
}

// A text as the window's toolkit shows it.
inline QString qtString(const Text& text) { return QString::fromStdU16String(textToUtf16(text)); }

inline bool fileHolds(const std::filesystem::path& path, const std::string& content) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored) && readFile(path) == content;
}

}  // namespace quelvo::testing
