// Times one large media fetch of the Windows edition as its download makes it: httpReadFile
// through an HttpClient over the platform's transport, each piece written to a new file in a
// folder as it arrives and the complete file moved into place (saveMedia). Reports the peak
// working set before and after each run, so that a body that piles up in memory shows.
//
//   media_fetch_timing <url> <folder> [runs]
//
// Prints one line per run: "bytes N seconds S MB/s R peak-MB BEFORE -> AFTER". The saved file is
// removed after each run, so that every run saves under the same name.

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "download/media_downloader.h"
#include "download/partial_file.h"
#include "http/http_client.h"
#include "text/text.h"

namespace {

double peakWorkingSetMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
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
    const double peakBefore = peakWorkingSetMegabytes();
    const auto started = std::chrono::steady_clock::now();
    const std::filesystem::path saved =
        quelvo::saveMedia(url, *client, session, folder, "media.bin");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double peakAfter = peakWorkingSetMegabytes();
    if (saved.empty()) {
      std::fprintf(stderr, "run %d: the media was not saved\n", run);
      return 1;
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(saved, error);
    std::filesystem::remove(saved, error);
    std::printf("bytes %llu seconds %.3f MB/s %.1f peak-MB %.1f -> %.1f\n",
                static_cast<unsigned long long>(bytes), seconds,
                static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, peakBefore, peakAfter);
    std::fflush(stdout);
  }
  return 0;
}
