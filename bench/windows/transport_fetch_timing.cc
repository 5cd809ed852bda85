// Times one large fetch through the platform's HTTP transport into a sink that discards the bytes
// (or writes them to a file), as the media download does, and reports the peak working set before
// and after, so that a body that piles up in memory shows.
//
//   transport_fetch_timing <url> [runs] [file]
//
// Prints one line per run: bytes, seconds, MB/s, peak working set in MB before and after.

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/http_transport.h"

namespace {

double peakWorkingSetMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <url> [runs] [file]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const char* file = argc > 3 ? argv[3] : nullptr;
  std::unique_ptr<quelvo::platform::HttpTransport> transport =
      quelvo::platform::HttpTransport::create({});
  if (!transport) {
    std::fprintf(stderr, "no transport\n");
    return 1;
  }
  for (int run = 0; run < runs; ++run) {
    std::ofstream out;
    if (file != nullptr) out.open(file, std::ios::binary | std::ios::trunc);
    quelvo::platform::HttpRequest request;
    request.url = url;
    request.bodySink = [&](std::string_view piece) {
      if (out.is_open()) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      return true;
    };
    const double peakBefore = peakWorkingSetMegabytes();
    const auto started = std::chrono::steady_clock::now();
    const quelvo::platform::HttpResponse response = transport->exchange(request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!response.complete()) {
      std::fprintf(stderr, "run %d failed: %d\n", run, static_cast<int>(response.failure));
      return 1;
    }
    std::printf("bytes %llu seconds %.3f MB/s %.1f peak-MB %.1f -> %.1f\n",
                static_cast<unsigned long long>(response.bodySize), seconds,
                static_cast<double>(response.bodySize) / (1024.0 * 1024.0) / seconds, peakBefore,
                peakWorkingSetMegabytes());
  }
  return 0;
}
