/*
 * Saves the media an item's address points to. saveMedia streams the HTTP body into a
 * session-owned partial file and commits it only after a complete, non-empty 2xx reply.
 * MediaDownloader reads the addresses and title from the box through the host, picks one by the
 * music-only box, names the file and reports the outcome by sound.
 */
#include "download/media_downloader.h"

#include "download/media_file_name.h"
#include "download/partial_file.h"
#include "download/result_block.h"
#include "http/http_read_file.h"

namespace quelvo {

std::filesystem::path saveMedia(const Text& address, HttpClient& client,
                                const std::shared_ptr<SaveSession>& session,
                                const std::filesystem::path& folder, const std::string& fileName) {
  PartialFile::Created file = PartialFile::create(session, folder, fileName);
  if (!file) return {};
  std::size_t received = 0;
  const FetchResult result = httpReadFile(client, address, [&](std::string_view piece) {
    received += piece.size();
    return file->write(piece);
  });
  const bool success = result.responded && result.status >= 200 && result.status < 300;
  // A 2xx reply whose body broke off or was empty is discarded as a failure.
  if (!success || !result.complete() || received == 0) {
    file->discard();
    return {};
  }
  return file->commit();
}

void MediaDownloader(DownloadHost& host, HttpClient& client,
                     const std::shared_ptr<SaveSession>& session) {
  const Text videoAddress = readVideoAddress(host.boxText());
  const Text title = readTitle(host.boxText());
  const Text musicAddress = readMusicAddress(host.boxText());
  const bool music = host.musicOnly();
  const Text& address = music ? musicAddress : videoAddress;
  // Returning here fetches nothing and plays no sound.
  if (address.empty()) return;
  const std::string fileName =
      music ? mediaFileName(title, ".mp3", "music") : mediaFileName(title, ".mp4", "video");
  const bool saved =
      !saveMedia(address, client, session, host.outputFolder(), fileName).empty();
  host.playSound(saved ? Sound::kSaved : Sound::kFailed);
}

}  // namespace quelvo
