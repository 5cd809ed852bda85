/*
 * Picks the download folder: the program's own folder when files can be created there, else the
 * user's download folder.
 */
#include "download/program_folder.h"

#include <system_error>

namespace quelvo {

std::filesystem::path chooseOutputFolder() {
  return chooseOutputFolder(programFolder(), userDownloadFolder());
}

std::filesystem::path chooseOutputFolder(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& downloadFolder) {
  if (platform::canCreateFilesIn(programFolder)) return programFolder;
  if (downloadFolder.empty()) return {};
  std::error_code ignored;
  // A failure here is ignored; the check that follows decides.
  std::filesystem::create_directories(downloadFolder, ignored);
  if (platform::canCreateFilesIn(downloadFolder)) return downloadFolder;
  return {};
}

}  // namespace quelvo
