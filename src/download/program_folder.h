#pragma once

// The folders that downloads go to.

#include <filesystem>

namespace quelvo {

// The folder that holds the running program file, or the empty path when it cannot be found.
std::filesystem::path programFolder();

// The user's download folder, by the desktop's convention: $XDG_DOWNLOAD_DIR, else the
// XDG_DOWNLOAD_DIR line of user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else ~/Downloads.
// The folder is not created here. Empty when there is no home folder either.
std::filesystem::path userDownloadFolder();

}  // namespace quelvo
