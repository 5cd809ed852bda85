// From a share link to a result block against the stand-in services on loopback, and the same
// two fetches made by the curl command line in the same run. The difference is what everything
// but the network costs: our fetch layers, the conversions, the JSON reading and the block.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "download/result_block.h"
#include "http/inet_fetch.h"
#include "http/request_object_fetch.h"
#include "resolvers/douyin_item_resolver.h"
#include "resolvers/douyin_share_resolver.h"
#include "resolvers/xigua_resolver.h"
#include "script/json_document.h"
#include "support/stand_in_services.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/literals.h"

extern char** environ;

namespace quelvo {
namespace {

testing::StandInServices& services() {
  static testing::StandInServices instance;
  return instance;
}

const char kShareLink[] = "https://v.douyin.com/iRNBho6u/";
const char kItemInfo[] =
    "https://www.iesdouyin.com/web/api/v2/aweme/iteminfo/?item_ids=6800000000000000001";

// Runs a program with its output thrown away; its exit status, or -1.
int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> curlTwoFetches() {
  const std::string tls = std::to_string(services().tlsPort());
  return {"curl",
          "--silent",
          "--fail-with-body",
          "--cacert",
          services().authorityFile(),
          "--connect-to",
          "v.douyin.com:443:127.0.0.1:" + tls,
          "--connect-to",
          "www.iesdouyin.com:443:127.0.0.1:" + tls,
          "--output",
          "/dev/null",
          kShareLink,
          "--output",
          "/dev/null",
          kItemInfo};
}

void BM_ShareLinkToResultBlock(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  for (auto _ : state) {
    const Text block = DouyinShareResolver(services().client(), Text(kShareLink));
    if (block == kShareFailure || block.size() < 100) return state.SkipWithError("no block");
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_ShareLinkToResultBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two requests made by our own fetches and nothing else: what resolving adds to them is
// the difference from the figure above.
void BM_RawTwoFetches(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  for (auto _ : state) {
    const Bytes redirectPage = InetFetch(services().client(), Text(kShareLink), true);
    const Bytes itemInfo = RequestObjectFetch(services().client(), Text(kItemInfo), Text());
    if (redirectPage.empty() || itemInfo.empty()) return state.SkipWithError("a fetch failed");
    benchmark::DoNotOptimize(redirectPage);
    benchmark::DoNotOptimize(itemInfo);
  }
}
BENCHMARK(BM_RawTwoFetches)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two requests over new connections, by one curl process (its start included).
void BM_CurlSameTwoFetches(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  const std::vector<std::string> command = curlTwoFetches();
  for (auto _ : state) {
    if (run(command) != 0) return state.SkipWithError("curl failed");
  }
}
BENCHMARK(BM_CurlSameTwoFetches)->Unit(benchmark::kMillisecond)->UseRealTime();

// What starting curl costs without any request, to take out of the figure above.
void BM_CurlStartOnly(benchmark::State& state) {
  for (auto _ : state) {
    if (run({"curl", "--version"}) != 0) return state.SkipWithError("curl failed");
  }
}
BENCHMARK(BM_CurlStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share resolver's own work once both bodies are in hand: cutting the id, converting the
// JSON body, loading it, the three reads and the block.
void BM_ShareResolverWorkWithoutNetwork(benchmark::State& state) {
  const Bytes redirectPage(testing::fixture("short_link_normal.html"));
  const Bytes itemInfo(testing::fixture("douyin_item_6800000000000000001.json"));
  for (auto _ : state) {
    const Text id = textBetween(bytesToText(redirectPage), Text("video/"), Text("/?"));
    JsonDocument document;
    if (id.empty() || !document.load(utf8ToText(itemInfo))) return state.SkipWithError("fixture");
    const Text video = document.getText(Text("['item_list'][0].video['play_addr']['url_list'][0]"));
    const Text title = document.getText(Text("['item_list'][0].desc"));
    const Text music = document.getText(Text("['item_list'][0].music['play_url']['url_list'][0]"));
    benchmark::DoNotOptimize(makeResultBlock(title, video, music));
  }
}
BENCHMARK(BM_ShareResolverWorkWithoutNetwork)->Unit(benchmark::kMicrosecond);

// The other two resolvers, for comparison: three requests (one redirect page) and one plain one.
void BM_ItemIdToResultBlock(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(DouyinItemResolver(services().client(), Text("6800000000000000001")));
}
BENCHMARK(BM_ItemIdToResultBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XiguaLinkToResultBlock(benchmark::State& state) {
  if (!services().error().empty()) return state.SkipWithError(services().error().c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        XiguaResolver(services().client(), Text("https://www.ixigua.com/6812345678901234567/")));
  }
}
BENCHMARK(BM_XiguaLinkToResultBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quelvo

BENCHMARK_MAIN();
