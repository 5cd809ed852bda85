// A 100 MB download from the stand-in media host on loopback into a file: the time, and the
// peak resident memory of the process while it runs (servers included), against the same body
// fetched whole into memory.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "download/media_downloader.h"
#include "download/result_block.h"
#include "http/http_read_file.h"
#include "support/stand_in_services.h"
#include "support/temp_folder.h"

namespace quelvo {
namespace {

constexpr std::uint64_t kSize = 100 * 1024 * 1024;

testing::StandInServices& services() {
  static testing::StandInServices instance;
  return instance;
}

// Resets the peak of the resident set (Linux 4.0 and later), so that VmHWM measures from here.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double residentMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

class BenchHost : public DownloadHost {
 public:
  BenchHost(Text box, std::filesystem::path folder) : box_(std::move(box)), folder_(folder) {}
  Text boxText() override { return box_; }
  bool musicOnly() override { return false; }
  std::filesystem::path outputFolder() override { return folder_; }
  void playSound(Sound sound) override { saved = sound == Sound::kSaved; }
  bool saved = false;

 private:
  Text box_;
  std::filesystem::path folder_;
};

std::string address(bool secure) {
  return std::string(secure ? "https" : "http") + "://media.example/big/" + std::to_string(kSize);
}

void BM_Download100MBToFile(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  testing::TempFolder folder;
  double peak = 0;
  for (auto _ : state) {
    BenchHost host(makeResultBlock(Text("big"), Text(address(state.range(0) != 0)), Text()),
                   folder.path());
    resetPeakMemory();
    MediaDownloader(host, services().client(), SaveSession::create());
    peak = std::max(peak, residentMiB("VmHWM:"));
    if (!host.saved || std::filesystem::file_size(folder.path() / "big.mp4") != kSize) {
      return state.SkipWithError("not saved");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_Download100MBToFile)
    ->ArgName("https")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole body held in memory, as a single buffer: what streaming to disk saves.
void BM_Fetch100MBIntoMemory(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  double peak = 0;
  for (auto _ : state) {
    resetPeakMemory();
    {
      const Bytes body = httpReadFile(services().client(), Text(address(true)));
      if (body.size() != kSize) return state.SkipWithError("short body");
      peak = std::max(peak, residentMiB("VmHWM:"));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_Fetch100MBIntoMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quelvo

BENCHMARK_MAIN();
