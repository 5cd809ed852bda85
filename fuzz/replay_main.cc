// Runs a fuzz target without libFuzzer, for the Windows build, which has none: every file of the
// target's seed corpus, then a fixed number of inputs made from the seeds by a seeded generator
// (bytes changed, inserted, removed and repeated, the targets' piece separator, and seeds spliced
// together). The same inputs come every run, so a failure can be run again. A target that finds a
// fault traps; the handler below prints the input that did it, and the run fails.
//
//   <target>_replay <seed corpus folder> [generated inputs]

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t kMaxInputSize = 4096;
constexpr std::uint32_t kGeneratorSeed = 20261212;

// Bytes that the parsers under test treat specially, more likely to find a fault than others.
constexpr char kTellingBytesText[] = "\x00\xFF\x80\x81\xFE\x7F\x5C\x7C\"%&#?/:@[]{}()*+.,\r\n\t ";
constexpr std::string_view kTellingBytes(kTellingBytesText, sizeof kTellingBytesText - 1);
constexpr std::string_view kSeparator("\xFF\x00", 2);

// The input being run, for the handler: an exception filter takes no argument of ours, so this one
// pointer, set only around each call of the target, is how it finds the input.
const std::string* current = nullptr;

LONG WINAPI reportInput(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "replay: the target failed (exception 0x%08lx) on the input, in hex:\n",
               exception->ExceptionRecord->ExceptionCode);
  if (current != nullptr) {
    for (unsigned char c : *current) std::fprintf(stderr, "%02x", c);
  }
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  ::ExitProcess(1);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InputMaker {
 public:
  explicit InputMaker(const std::vector<std::string>& seeds) : seeds_(seeds) {}

  std::string next() {
    std::string input = seeds_.empty() ? std::string() : seeds_[below(seeds_.size())];
    const std::size_t changes = 1 + below(8);
    for (std::size_t i = 0; i < changes; ++i) change(input);
    if (input.size() > kMaxInputSize) input.resize(kMaxInputSize);
    return input;
  }

 private:
  std::size_t below(std::size_t bound) {
    return bound == 0 ? 0 : static_cast<std::size_t>(random_() % bound);
  }

  char anyByte() {
    return below(2) == 0 ? kTellingBytes[below(kTellingBytes.size())]
                         : static_cast<char>(below(256));
  }

  void change(std::string& input) {
    const std::size_t at = below(input.size() + 1);
    switch (below(7)) {
      case 0:  // one byte changed
        if (!input.empty()) input[below(input.size())] = anyByte();
        break;
      case 1: {  // a few bytes inserted
        std::string bytes(1 + below(16), '\0');
        for (char& c : bytes) c = anyByte();
        input.insert(at, bytes);
        break;
      }
      case 2:  // a stretch removed
        input.erase(at, below(32));
        break;
      case 3:  // a stretch repeated
        if (!input.empty()) {
          const std::size_t from = below(input.size());
          const std::string piece = input.substr(from, 1 + below(64));
          for (std::size_t times = 1 + below(8); times > 0; --times) input.insert(at, piece);
        }
        break;
      case 4:  // a piece boundary
        input.insert(at, kSeparator);
        break;
      case 5:  // part of another seed
        if (!seeds_.empty()) {
          const std::string& other = seeds_[below(seeds_.size())];
          const std::size_t from = below(other.size() + 1);
          input.insert(at, other.substr(from, below(other.size() - from + 1)));
        }
        break;
      default:  // the end cut off
        input.resize(at);
        break;
    }
  }

  const std::vector<std::string>& seeds_;
  std::mt19937 random_{kGeneratorSeed};
};

void run(const std::string& input) {
  current = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed corpus folder> [generated inputs]\n", argv[0]);
    return 2;
  }
  ::SetUnhandledExceptionFilter(&reportInput);
  const long generated = argc > 2 ? std::atol(argv[2]) : 10000;

  std::vector<std::string> seeds;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (error || files.empty()) {
    std::fprintf(stderr, "replay: no seed files in %s\n", argv[1]);
    return 1;
  }
  // The order of a folder's listing is the file system's; sorted, every run is the same.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) seeds.push_back(readFile(file));

  for (const std::string& seed : seeds) run(seed);
  InputMaker maker(seeds);
  for (long i = 0; i < generated; ++i) run(maker.next());
  std::printf("replay: %zu seeds and %ld generated inputs, no fault\n", seeds.size(), generated);
  return 0;
}
