#pragma once

// The folder that downloads go to, decided once when the program starts.

#include <filesystem>

#include "platform/files.h"

namespace quelvo {

using platform::programFolder;
using platform::userDownloadFolder;

// Where this program saves its downloads: the folder that holds the program when files can be
// created there, otherwise the user's download folder, created when it is missing. The empty path
// when neither can be written, or when the download folder is unknown. The window asks once, at
// start, and every download saves there.
[[nodiscard]] std::filesystem::path chooseOutputFolder();

// The same decision between the two given folders.
[[nodiscard]] std::filesystem::path chooseOutputFolder(const std::filesystem::path& programFolder,
                                                       const std::filesystem::path& downloadFolder);

}  // namespace quelvo
