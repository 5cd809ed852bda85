#pragma once

// A fresh folder for one test, removed with everything in it when the test ends.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::testing {

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only if create_directory made it now (a folder of that
    // name that already exists is someone else's), a bounded number of tries.
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    std::random_device random;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "quelvo-test-%08x%08x", random(), random());
      if (std::filesystem::create_directory(base / name, ignored)) path_ = base / name;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "quelvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The path of the entry of this UTF-8 name. Names go through UTF-8 explicitly: a narrow string
  // would be read in the ANSI code page on Windows.
  std::filesystem::path file(std::string_view name) const {
    return path_ / std::filesystem::path(
                       std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
  }

  void write(const std::string& name, std::string_view content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  // Every entry's name in UTF-8, hidden ones included, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      const std::u8string name = entry.path().filename().u8string();
      out.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quelvo::testing
