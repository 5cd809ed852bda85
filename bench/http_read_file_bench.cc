// The media fetch against curl's own command-line client, on one loopback server in one run.
//
// A server process (cpp-httplib) serves a body of the asked size from a fixed buffer. For each
// size, one iteration runs httpReadFile writing the body into a file, in a child process of its
// own, then `curl -s -o` of the same address into another file, also as a child. Times are wall
// clock from start to exit of each child; peak memory is each child's maximum resident set as
// wait4() reports it. Reported: seconds of each, their ratio (ours / curl) and both peaks in MB.
// The peak should stay flat as the size grows: the body goes to disk as it arrives.
//
//   http_read_file_bench --benchmark_min_time=1x     (one iteration per size)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "http/http_read_file.h"

extern char** environ;

namespace {

int serverPort = 0;
pid_t serverPid = -1;

// Serves /blob/<bytes> until killed.
void runServer(int portPipe) {
  static const std::string chunk(1 << 20, 'q');
  httplib::Server server;
  server.Get(R"(/blob/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t size = std::stoull(req.matches[1].str());
    res.set_content_provider(size, "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               (void)offset;
                               sink.write(chunk.data(), std::min(length, chunk.size()));
                               return true;
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (::write(portPipe, &port, sizeof port) != sizeof port) _exit(1);
  ::close(portPipe);
  server.listen_after_bind();
  _exit(0);
}

bool startServer() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  serverPid = ::fork();
  if (serverPid == 0) {
    ::close(fds[0]);
    runServer(fds[1]);
  }
  ::close(fds[1]);
  const bool ok = ::read(fds[0], &serverPort, sizeof serverPort) == sizeof serverPort;
  ::close(fds[0]);
  return ok && serverPort > 0;
}

struct ChildRun {
  double seconds = 0;
  double peakMegabytes = 0;
  bool ok = false;
};

ChildRun waitFor(pid_t pid, std::chrono::steady_clock::time_point started) {
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

ChildRun runOurs(const std::string& url, const std::string& path) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(2);
    const std::unique_ptr<quelvo::HttpClient> client =
        quelvo::HttpClient::create(quelvo::HttpClientConfig{});
    const quelvo::FetchResult result =
        quelvo::httpReadFile(*client, quelvo::Text(url), [fd](std::string_view piece) {
          return ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        });
    ::close(fd);
    _exit(result.complete() && result.status == 200 ? 0 : 1);
  }
  return waitFor(pid, started);
}

ChildRun runCurl(const std::string& url, const std::string& path) {
  std::string curl = "curl", silent = "-s", output = "-o", file = path, address = url;
  char* argv[] = {curl.data(), silent.data(), output.data(), file.data(), address.data(), nullptr};
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) return ChildRun();
  return waitFor(pid, started);
}

void BM_HttpReadFileAgainstCurl(benchmark::State& state) {
  const long long size = state.range(0) * 1024 * 1024;
  const std::string url =
      "http://127.0.0.1:" + std::to_string(serverPort) + "/blob/" + std::to_string(size);
  const std::string ours = "/tmp/quelvo-bench-ours.bin";
  const std::string theirs = "/tmp/quelvo-bench-curl.bin";
  double oursTotal = 0, curlTotal = 0, oursPeak = 0, curlPeak = 0;
  for (auto _ : state) {
    const ChildRun a = runOurs(url, ours);
    const ChildRun b = runCurl(url, theirs);
    if (!a.ok || !b.ok) {
      state.SkipWithError("a fetch failed");
      break;
    }
    state.SetIterationTime(a.seconds);
    oursTotal += a.seconds;
    curlTotal += b.seconds;
    oursPeak = std::max(oursPeak, a.peakMegabytes);
    curlPeak = std::max(curlPeak, b.peakMegabytes);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = oursTotal / n;
  state.counters["curl_s"] = curlTotal / n;
  state.counters["ratio"] = oursTotal / curlTotal;
  state.counters["ours_peak_MB"] = oursPeak;
  state.counters["curl_peak_MB"] = curlPeak;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
}

BENCHMARK(BM_HttpReadFileAgainstCurl)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!startServer()) {
    std::fprintf(stderr, "http_read_file_bench: the loopback server did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ::kill(serverPid, SIGTERM);
  ::waitpid(serverPid, nullptr, 0);
  return 0;
}
