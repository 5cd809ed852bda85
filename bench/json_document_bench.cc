// Loading an item-info answer into a JsonDocument and reading the three values the Douyin
// resolvers read, on answers of about 50 KB and about 1 MB: from the UTF-8 bytes as the service
// sends them (loadAndRead, the conversion to system text included), from system text
// (loadAndReadText), and the conversion alone (convertAnswer).
//
// Throughput counts the bytes of the answer as the service sends it (UTF-8). Run with
// --write-answers=DIR to also write the generated answers to DIR/item_info_50k.json and
// DIR/item_info_1m.json, which bench/json_peer.py reads to do the same work in Python.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/json_document.h"
#include "text/encoding.h"
#include "text/text.h"

namespace {

using quelvo::JsonDocument;
using quelvo::Text;

// A small fixed generator, so that every run (and the Python peer) sees the same answer.
class Numbers {
 public:
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  std::uint32_t below(std::uint32_t bound) { return next() % bound; }

 private:
  std::uint32_t state_ = 20240601u;
};

// Common characters for titles and nicknames, as code points.
const char32_t kHan[] = {0x4ECA, 0x5929, 0x6C14, 0x771F, 0x597D, 0x65E5, 0x5E38, 0x6296, 0x97F3,
                         0x5C0F, 0x52A9, 0x624B, 0x7F8E, 0x98DF, 0x65C5, 0x884C, 0x97F3, 0x4E50,
                         0x89C6, 0x9891, 0x5FEB, 0x4E50, 0x751F, 0x6D3B, 0x5206, 0x4EAB};

std::string escapedHan(Numbers& numbers, int count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < count; ++i) {
    const char32_t c = kHan[numbers.below(sizeof kHan / sizeof kHan[0])];
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
  }
  return out;
}

std::string rawHan(Numbers& numbers, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const char32_t c = kHan[numbers.below(sizeof kHan / sizeof kHan[0])];
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string digits(Numbers& numbers, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + numbers.below(10));
  return out;
}

std::string urlList(Numbers& numbers, const std::string& path, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    out += "\"https:\\/\\/v" + std::to_string(i + 3) + "-web.example.com\\/" + path + "\\/" +
           digits(numbers, 16) + "\\/?a=6383\\u0026br=" + std::to_string(numbers.below(3000)) +
           "\\u0026bt=1085\\u0026cd=0%7C0%7C0\\u0026line=" + std::to_string(i) + "\"";
  }
  return out + "]";
}

std::string image(Numbers& numbers, const std::string& name) {
  return "\"" + name + "\":{\"uri\":\"tos-cn-p-0015\\/" + digits(numbers, 20) +
         "\",\"url_list\":" + urlList(numbers, "obj\\/tos-cn-p-0015", 3) +
         ",\"width\":720,\"height\":720}";
}

// One piece of the many extra members a real answer carries: a comment-like entry with a user,
// a text in raw UTF-8 and with escapes, numbers, booleans and nulls.
std::string extraEntry(Numbers& numbers, int index) {
  return "{\"cid\":\"" + digits(numbers, 19) + "\",\"text\":\"" + escapedHan(numbers, 12) +
         "\",\"text_raw\":\"" + rawHan(numbers, 8) + " #" + rawHan(numbers, 3) +
         "\",\"create_time\":" + std::to_string(1600000000 + numbers.below(90000000)) +
         ",\"digg_count\":" + std::to_string(numbers.below(100000)) +
         ",\"score\":" + std::to_string(numbers.below(1000)) + "." +
         std::to_string(numbers.below(1000)) +
         ",\"is_author_digged\":" + (numbers.below(2) ? "true" : "false") +
         ",\"label_text\":null,\"index\":" + std::to_string(index) + ",\"user\":{\"uid\":\"" +
         digits(numbers, 11) + "\",\"nickname\":\"" + escapedHan(numbers, 4) + "\"," +
         image(numbers, "avatar_thumb") + "}}";
}

// An item-info answer with one item, grown with extra entries until it reaches about the size.
std::string itemInfoAnswer(std::size_t targetSize) {
  Numbers numbers;
  std::string item =
      "{\"aweme_id\":\"69" + digits(numbers, 17) + "\",\"desc\":\"" + escapedHan(numbers, 18) +
      " #" + escapedHan(numbers, 2) +
      " @\\u6296\\u97f3\\u5c0f\\u52a9\\u624b\",\"create_time\":" + std::to_string(1609459200) +
      ",\"author\":{\"uid\":\"" + digits(numbers, 11) + "\",\"short_id\":\"" + digits(numbers, 9) +
      "\",\"nickname\":\"" + escapedHan(numbers, 5) + "\",\"signature\":\"" + rawHan(numbers, 20) +
      "\"," + image(numbers, "avatar_larger") + "," + image(numbers, "avatar_thumb") +
      ",\"follower_count\":" + digits(numbers, 6) +
      ",\"is_verified\":true},\"music\":{\"id\":" + digits(numbers, 19) + ",\"mid\":\"" +
      digits(numbers, 19) + "\",\"title\":\"@" + escapedHan(numbers, 6) + "\",\"author\":\"" +
      escapedHan(numbers, 3) + "\"," + image(numbers, "cover_hd") + "," +
      "\"play_url\":{\"uri\":\"https:\\/\\/sf3-cdn.example.com\\/obj\\/ies-music\\/" +
      digits(numbers, 19) + ".mp3\",\"url_list\":" + urlList(numbers, "obj\\/ies-music", 2) +
      "},\"duration\":15,\"status\":1},\"video\":{\"play_addr\":{\"uri\":\"v0200fg10000" +
      digits(numbers, 12) + "\",\"url_list\":" + urlList(numbers, "aweme\\/v1\\/playwm", 2) +
      "},\"cover\":{\"url_list\":" + urlList(numbers, "obj\\/cover", 2) +
      "},\"height\":1280,\"width\":720,\"ratio\":\"720p\",\"duration\":15.32,"
      "\"has_watermark\":true,\"bit_rate\":[";
  for (int i = 0; i < 3; ++i) {
    if (i) item += ',';
    item += "{\"gear_name\":\"normal_" + std::to_string(540 + 180 * i) +
            "_0\",\"bit_rate\":" + digits(numbers, 7) +
            ",\"play_addr\":{\"url_list\":" + urlList(numbers, "aweme\\/v1\\/play", 2) + "}}";
  }
  item += "]},\"statistics\":{\"comment_count\":" + digits(numbers, 4) +
          ",\"digg_count\":" + digits(numbers, 6) + ",\"share_count\":" + digits(numbers, 4) +
          "},\"risk_infos\":{\"warn\":false,\"type\":0,\"content\":\"\"},\"text_extra\":[";
  const std::string tail = "]}],\"extra\":{\"now\":1609459300000,\"logid\":\"" +
                           digits(numbers, 30) + "\"},\"filter_list\":[],\"status_code\":0}";
  std::string answer = "{\"item_list\":[" + item;
  for (int index = 0; answer.size() + tail.size() < targetSize; ++index) {
    if (index) answer += ',';
    answer += extraEntry(numbers, index);
  }
  return answer + tail;
}

struct Answer {
  std::string name;
  std::string utf8;
  Text text;  // as the resolvers load it, converted to system text
};

const std::vector<Answer>& answers() {
  static const std::vector<Answer> kAnswers = [] {
    std::vector<Answer> list;
    for (const auto& [name, size] :
         {std::pair<const char*, std::size_t>{"item_info_50k", 50 * 1024},
          std::pair<const char*, std::size_t>{"item_info_1m", 1024 * 1024}}) {
      std::string utf8 = itemInfoAnswer(size);
      Text text = quelvo::utf8ToText(utf8);
      list.push_back({name, std::move(utf8), std::move(text)});
    }
    return list;
  }();
  return kAnswers;
}

const Text kVideoPath("['item_list'][0].video['play_addr']['url_list'][0]");
const Text kDescPath("['item_list'][0].desc");
const Text kMusicPath("['item_list'][0].music['play_url']['url_list'][0]");

// Loads the text that textOf makes of the answer and reads the three values a resolver reads.
template <typename TextOf>
void loadAndReadWith(benchmark::State& state, TextOf textOf) {
  const Answer& answer = answers()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    JsonDocument doc;
    if (!doc.load(textOf(answer))) {
      state.SkipWithError("the answer does not load");
      break;
    }
    Text video = doc.getText(kVideoPath);
    Text desc = doc.getText(kDescPath);
    Text music = doc.getText(kMusicPath);
    benchmark::DoNotOptimize(video);
    benchmark::DoNotOptimize(desc);
    benchmark::DoNotOptimize(music);
    if (video.empty() || desc.empty() || music.empty()) {
      state.SkipWithError("a read came back empty");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(answer.utf8.size()));
  state.SetLabel(answer.name + ", " + std::to_string(answer.utf8.size()) + " bytes");
}

// What a resolver does with an answer: the UTF-8 bytes converted to system text, loaded, and the
// three values read. This is the work Python's json.loads and three reads do on the same bytes.
void loadAndRead(benchmark::State& state) {
  loadAndReadWith(state, [](const Answer& answer) { return quelvo::utf8ToText(answer.utf8); });
}
BENCHMARK(loadAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same without the conversion: the answer already in system text.
void loadAndReadText(benchmark::State& state) {
  loadAndReadWith(state, [](const Answer& answer) -> const Text& { return answer.text; });
}
BENCHMARK(loadAndReadText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The conversion alone.
void convertAnswer(benchmark::State& state) {
  const Answer& answer = answers()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    Text text = quelvo::utf8ToText(answer.utf8);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(answer.utf8.size()));
  state.SetLabel(answer.name + ", " + std::to_string(answer.utf8.size()) + " bytes");
}
BENCHMARK(convertAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

bool writeAnswers(const std::string& directory) {
  for (const Answer& answer : answers()) {
    const std::string path = directory + "/" + answer.name + ".json";
    std::ofstream file(path, std::ios::binary);
    file.write(answer.utf8.data(), static_cast<std::streamsize>(answer.utf8.size()));
    if (!file) {
      std::cerr << "cannot write " << path << "\n";
      return false;
    }
    std::cerr << "wrote " << path << " (" << answer.utf8.size() << " bytes)\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteOption = "--write-answers=";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kWriteOption)) {
      if (!writeAnswers(std::string(arg.substr(kWriteOption.size())))) return 1;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
