#include "download/media_downloader.h"

#include "download/media_file_name.h"
#include "download/partial_file.h"
#include "download/result_block.h"
#include "http/http_read_file.h"

namespace quelvo {

std::filesystem::path saveMedia(const Text& address, const std::shared_ptr<SaveSession>& session,
                                const std::filesystem::path& folder, const std::string& fileName,
                                const MediaFetch& fetch) {
  PartialFile::Created file = PartialFile::create(session, folder, fileName);
  if (!file) return {};
  std::size_t received = 0;
  const MediaFetchResult result = fetch(address, [&](std::string_view piece) {
    received += piece.size();
    return file->write(piece);
  });
  const bool success = result.responded && result.status >= 200 && result.status < 300;
  if (!success || !result.complete || received == 0) {
    file->discard();
    return {};
  }
  return file->commit();
}

void MediaDownloader(DownloadHost& host, const std::shared_ptr<SaveSession>& session,
                     const MediaFetch& fetch) {
  const Text videoAddress = readVideoAddress(host.boxText());
  const Text title = readTitle(host.boxText());
  const Text musicAddress = readMusicAddress(host.boxText());
  const bool music = host.musicOnly();
  const Text& address = music ? musicAddress : videoAddress;
  if (address.empty()) return;
  const std::string fileName =
      music ? mediaFileName(title, ".mp3", "music") : mediaFileName(title, ".mp4", "video");
  const bool saved = !saveMedia(address, session, host.outputFolder(), fileName, fetch).empty();
  host.playSound(saved ? Sound::kSaved : Sound::kFailed);
}

void MediaDownloader(DownloadHost& host, const std::shared_ptr<SaveSession>& session) {
  MediaDownloader(host, session, [](const Text& address, const BodySink& sink) {
    const ReadFileResult result = httpReadFile(address, sink);
    return MediaFetchResult{result.started, static_cast<int>(result.status), result.complete};
  });
}

void MediaDownloader(DownloadHost& host) { MediaDownloader(host, SaveSession::create()); }

}  // namespace quelvo
