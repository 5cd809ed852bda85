#include "download/program_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace quelvo {
namespace {

std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: a quoted absolute path or one that starts with
// $HOME/. Empty when the file has no such line.
std::filesystem::path configuredDownloadFolder(const std::filesystem::path& home) {
  std::filesystem::path config;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  } else if (!home.empty()) {
    config = home / ".config";
  } else {
    return {};
  }
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
    if (!line.starts_with(kKey)) continue;
    const std::size_t end = line.rfind('"');
    if (end < kKey.size()) continue;
    std::string value = line.substr(kKey.size(), end - kKey.size());
    if (value.starts_with("$HOME/") && !home.empty()) return home / value.substr(6);
    if (value.starts_with("/")) return value;
  }
  return {};
}

}  // namespace

std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
}

std::filesystem::path userDownloadFolder() {
  if (const char* value = std::getenv("XDG_DOWNLOAD_DIR"); value != nullptr && value[0] == '/') {
    return value;
  }
  const std::filesystem::path home = homeFolder();
  if (std::filesystem::path configured = configuredDownloadFolder(home); !configured.empty()) {
    return configured;
  }
  if (home.empty()) return {};
  return home / "Downloads";
}

}  // namespace quelvo
