// Times one large media fetch of the Windows edition, two ways in each run:
// - "save": as its download makes it (saveMedia): httpReadFile through an HttpClient over the
//   platform's transport, each piece written to a new file in the folder as it arrives, the file
//   flushed to disk and moved into place once complete;
// - "stream": httpReadFile through the same client, each piece written to a file and nothing
//   more, as `curl -o` does, so that what the flush costs shows apart from the transfer.
// Reports the peak working set before and after each, so that a body that piles up in memory
// shows.
//
//   media_fetch_timing <url> <folder> [runs]
//
// Prints one line per fetch: "path P bytes N seconds S MB/s R peak-MB BEFORE -> AFTER". The
// files are removed after each run, so that every run saves under the same name.

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "http/http_client.h"
#include "http/http_read_file.h"
#include "text/text.h"

namespace {

double peakWorkingSetMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

void print(const char* path, std::uintmax_t bytes, double seconds, double peakBefore) {
  std::printf("path %s bytes %llu seconds %.3f MB/s %.1f peak-MB %.1f -> %.1f\n", path,
              static_cast<unsigned long long>(bytes), seconds,
              static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, peakBefore,
              peakWorkingSetMegabytes());
  std::fflush(stdout);
}

// The body written to a file piece by piece, as it arrives; the bytes written, or 0 on failure.
std::uintmax_t stream(quelvo::HttpClient& client, const quelvo::Text& url,
                      const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uintmax_t written = 0;
  const quelvo::FetchResult result = quelvo::httpReadFile(client, url, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    written += piece.size();
    return static_cast<bool>(out);
  });
  out.close();
  return result.complete() && result.status == 200 && out ? written : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <url> <folder> [runs]\n", argv[0]);
    return 2;
  }
  const quelvo::Text url(argv[1]);
  const std::filesystem::path folder = argv[2];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  std::unique_ptr<quelvo::HttpClient> client = quelvo::HttpClient::create({});
  if (!client || !client->available()) {
    std::fprintf(stderr, "no transport\n");
    return 1;
  }
  const std::shared_ptr<quelvo::SaveSession> session = quelvo::SaveSession::create();
  for (int run = 0; run < runs; ++run) {
    double peakBefore = peakWorkingSetMegabytes();
    auto started = std::chrono::steady_clock::now();
    const std::filesystem::path saved =
        quelvo::saveMedia(url, *client, session, folder, "media.bin");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (saved.empty()) {
      std::fprintf(stderr, "run %d: the media was not saved\n", run);
      return 1;
    }
    std::error_code error;
    print("save", std::filesystem::file_size(saved, error), seconds, peakBefore);
    std::filesystem::remove(saved, error);

    const std::filesystem::path streamed = folder / "stream.bin";
    peakBefore = peakWorkingSetMegabytes();
    started = std::chrono::steady_clock::now();
    const std::uintmax_t bytes = stream(*client, url, streamed);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::filesystem::remove(streamed, error);
    if (bytes == 0) {
      std::fprintf(stderr, "run %d: the media did not stream\n", run);
      return 1;
    }
    print("stream", bytes, seconds, peakBefore);
  }
  return 0;
}
