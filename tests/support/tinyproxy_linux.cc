/*
 * Runs a tinyproxy process on a loopback port with a generated configuration, for tests that need
 * a proxy which asks for credentials. The constructor makes a fresh temporary directory, writes
 * the configuration there, and spawns the binary in the foreground with its output going to a log
 * file in that directory. It then polls the port for up to five seconds, and sets running_ only
 * once a connection succeeds. The destructor stops the process and removes the directory, and
 * log() reads the log file back.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/loopback_server.h"
#include "support/sockets.h"
#include "support/tinyproxy.h"

extern char** environ;

namespace quelvo::testing {
namespace {

// True only when a connection to the port could be made; the connection is closed at once, so it
// serves only as a probe.
bool accepts(int port) {
  const net::Socket connection = net::connectToLoopback(port);
  net::closeSocket(connection);
  return connection != net::kNoSocket;
}

}  // namespace

bool TinyProxy::installed() { return ::access(kBinary, X_OK) == 0; }

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quelvo-tinyproxy-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so on success pattern holds the created directory's
  // path. On either failure the object stays with running_ unset and directory_ empty.
  if (!installed() || mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  port_ = closedLoopbackPort();
  const std::string config = directory_ + "/tinyproxy.conf";
  const std::string logFile = directory_ + "/tinyproxy.log";
  {
    std::ofstream out(config);
    out << "Port " << port_ << "\n"
        << "Listen 127.0.0.1\n"
        << "Timeout 10\n"
        << "MaxClients 20\n"
        << "Allow 127.0.0.1\n"
        << "BasicAuth " << user << " " << password << "\n"
        << "DisableViaHeader Yes\n"
        << "LogLevel Info\n";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 1 is opened on the log in append mode, and descriptor 2 is then
  // duplicated from it, so both output streams land in one file.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string binary = kBinary;
  std::string foreground = "-d";
  std::string configFlag = "-c";
  std::string configPath = config;
  // posix_spawn takes non-const char pointers, so each argument is first copied into a writable
  // string.
  char* argv[] = {binary.data(), foreground.data(), configFlag.data(), configPath.data(), nullptr};
  // pid_ is set to -1 on failure so that the destructor never signals an unrelated process.
  if (posix_spawn(&pid_, kBinary, &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts(port_)) {
      running_ = true;
      break;
    }
    int status = 0;
    // WNOHANG reaps a child that has already exited without blocking. pid_ is then cleared so the
    // destructor does not signal a reaped pid. If the deadline passes instead, pid_ stays and the
    // destructor stops the process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TinyProxy::~TinyProxy() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // SIGTERM is sent first, with two seconds to exit. After that, SIGKILL and a blocking waitpid
    // make sure the child is reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::string TinyProxy::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyProxy::log() const {
  std::ifstream in(directory_ + "/tinyproxy.log");
  std::stringstream text;
  text << in.rdbuf();
  return "tinyproxy log:\n" + text.str();
}

}  // namespace quelvo::testing
