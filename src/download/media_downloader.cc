#include "download/media_downloader.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "download/media_file_name.h"
#include "download/partial_file.h"
#include "download/program_folder.h"
#include "download/result_block.h"
#include "http/http_read_file.h"

namespace quelvo {
namespace {

// Errors that say the folder itself is unusable, as opposed to the name or the disk.
bool folderUnusable(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
}

std::optional<PartialFile> createInFolderOrDownloads(const std::filesystem::path& folder,
                                                     const std::string& fileName) {
  int error = ENOENT;
  if (!folder.empty()) {
    std::optional<PartialFile> file = PartialFile::create(folder, fileName, &error);
    if (file || !folderUnusable(error)) return file;
  }
  const std::filesystem::path downloads = userDownloadFolder();
  if (downloads.empty() || downloads == folder) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(downloads, ignored);
  return PartialFile::create(downloads, fileName);
}

}  // namespace

std::filesystem::path saveMedia(const Text& address, const std::filesystem::path& folder,
                                const std::string& fileName, HttpClient& client) {
  std::optional<PartialFile> file = createInFolderOrDownloads(folder, fileName);
  if (!file) return {};
  std::size_t received = 0;
  const FetchResult result = httpReadFile(client, address, [&](std::string_view piece) {
    received += piece.size();
    return file->write(piece);
  });
  const bool success = result.responded && result.status >= 200 && result.status < 300;
  if (!success || !result.complete() || received == 0) {
    file->discard();
    return {};
  }
  std::filesystem::path target = file->targetPath();
  if (!file->commit()) return {};
  return target;
}

void MediaDownloader(DownloadHost& host, HttpClient& client) {
  const Text videoAddress = readVideoAddress(host.boxText());
  const Text title = readTitle(host.boxText());
  const Text musicAddress = readMusicAddress(host.boxText());
  const bool music = host.musicOnly();
  const Text& address = music ? musicAddress : videoAddress;
  if (address.empty()) return;
  const std::string fileName =
      music ? mediaFileName(title, ".mp3", "music") : mediaFileName(title, ".mp4", "video");
  const bool saved = !saveMedia(address, host.outputFolder(), fileName, client).empty();
  host.playSound(saved ? Sound::kSaved : Sound::kFailed);
}

}  // namespace quelvo
