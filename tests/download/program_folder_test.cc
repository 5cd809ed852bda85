/*
 * Checks three lookups: programFolder gives the absolute folder holding the test executable;
 * userDownloadFolder, off Windows, picks XDG_DOWNLOAD_DIR, then the user-dirs.dirs file under
 * HOME/.config, then HOME/Downloads; chooseOutputFolder prefers the program folder and otherwise
 * falls back to the download folder. The environment is changed only through Environment, which
 * restores it when each case ends.
 */
#include "download/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace quelvo {
namespace {

using testing::TempFolder;

// The executable's name differs by platform, so the expected file is picked at compile time.
TEST(ProgramFolderTest, IsTheFolderThatHoldsTheRunningProgram) {
  const std::filesystem::path folder = programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.is_absolute());
#ifdef _WIN32
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "download_tests.exe")) << folder;
#else
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "download_tests")) << folder;
#endif
}

// The download folder follows the Linux desktop's convention; Windows asks the shell for its
// known folder, which the platform tests check.
#ifndef _WIN32
// Sets or clears environment variables for one case and puts the old values back.
class Environment {
 public:
  // A null value unsets the variable rather than setting it to an empty string.
  void set(const char* name, const char* value) {
    // Only the first change to a name records its value, so a second set in the same case cannot
    // overwrite the original with a test value.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back each saved variable, unsetting the ones that had no value before the first set.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // An empty optional records that the variable was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The $HOME in the file is expanded to HOME, an absolute path is kept as written, and a relative
// variable is passed over in favour of HOME/Downloads.
TEST(ProgramFolderTest, TheDownloadFolderFollowsTheDesktopsConvention) {
  TempFolder home;
  const std::string h = home.path().string();
  std::filesystem::create_directories(home.path() / ".config");
  struct Case {
    const char* what;
    const char* variable;      // XDG_DOWNLOAD_DIR
    const char* userDirsLine;  // In ~/.config/user-dirs.dirs; null for no file.
    std::string expected;
  };
  const Case cases[] = {
      {"the variable wins", "/srv/dl", "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere\"", "/srv/dl"},
      {"the user's file, under home", nullptr, "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"",
       h + "/Téléchargements"},
      {"the user's file, absolute", nullptr, "XDG_DOWNLOAD_DIR=\"/data/downloads\"",
       "/data/downloads"},
      {"no setting at all", nullptr, nullptr, h + "/Downloads"},
      {"a relative variable is ignored", "relative", nullptr, h + "/Downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environment environment;
    environment.set("HOME", h.c_str());
    // Cleared so the settings file is looked for under HOME/.config, where the cases write it.
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("XDG_DOWNLOAD_DIR", c.variable);
    // Removed every round so that a file from an earlier case cannot reach a case that expects
    // none.
    std::filesystem::remove(home.path() / ".config" / "user-dirs.dirs");
    if (c.userDirsLine) {
      // A comment line and another folder's entry come before the download line, so the reader has
      // to pick that line out.
      home.write(".config/user-dirs.dirs",
                 std::string("# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") +
                     c.userDirsLine + "\n");
    }
    EXPECT_EQ(userDownloadFolder(), std::filesystem::path(c.expected));
  }
}

#endif  // _WIN32

// A program folder that is a file, is missing or is empty falls back to downloads, and a download
// folder that is empty or cannot be created gives an empty path.
TEST(ProgramFolderTest, TheOutputFolderIsTheProgramsWhenItCanBeWritten) {
  TempFolder root;
  root.write("a-file", "");
  std::filesystem::create_directory(root.path() / "program");
  std::filesystem::create_directory(root.path() / "read-only");
  // Clearing owner write is what makes the folder read-only for the later check.
  std::filesystem::permissions(root.path() / "read-only", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // A process that may write everywhere (root) cannot show the read-only case.
  const bool readOnlyHolds = !platform::canCreateFilesIn(root.path() / "read-only");
  struct Case {
    const char* what;
    std::filesystem::path program;
    std::filesystem::path downloads;
    std::filesystem::path expected;
  };
  const std::filesystem::path downloads = root.path() / "home" / "Downloads";
  const Case cases[] = {
      {"a writable program folder", root.path() / "program", downloads, root.path() / "program"},
      {"a program folder that is a file", root.path() / "a-file", downloads, downloads},
      {"a missing program folder", root.path() / "missing", downloads, downloads},
      {"no program folder", {}, downloads, downloads},
      {"no download folder either", root.path() / "missing", {}, {}},
      {"a download folder that cannot be made", {}, root.path() / "a-file" / "Downloads", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chooseOutputFolder(c.program, c.downloads), c.expected);
  }
  // Checked after all the cases, since a fallback case is what creates the missing download
  // folder.
  EXPECT_TRUE(std::filesystem::is_directory(downloads)) << "made when it was missing";
  if (readOnlyHolds) {
    EXPECT_EQ(chooseOutputFolder(root.path() / "read-only", downloads), downloads);
  }
  // Owner rights are restored so that the temporary tree can be deleted with the read-only folder
  // in it.
  std::filesystem::permissions(root.path() / "read-only", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace quelvo
