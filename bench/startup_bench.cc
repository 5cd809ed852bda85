// The time from starting the program to its window shown, and the program's resident memory
// once it idles. Each iteration starts the start-up probe (the real window, built as the program
// builds it) as a new process; the platform is whatever QT_QPA_PLATFORM names.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The running probe, with a pipe to its standard input and one from its standard output.
struct Probe {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

bool startProbe(Probe& probe) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0) return false;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  char* argv[] = {const_cast<char*>(QUELVO_STARTUP_PROBE), nullptr};
  const int spawned = posix_spawn(&probe.pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  probe.input = toChild[1];
  probe.output = fromChild[0];
  return spawned == 0;
}

// Ends the probe: closing its input makes it quit; one that does not within ten seconds is killed.
void stopProbe(Probe& probe) {
  if (probe.input >= 0) close(probe.input);
  if (probe.output >= 0) close(probe.output);
  if (probe.pid <= 0) return;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(probe.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(probe.pid, SIGKILL);
      waitpid(probe.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads the probe's output until it says the window is shown; false on its end or after 30 s.
bool waitUntilShown(int output) {
  std::string said;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (said.find("shown\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{output, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[64];
    const ssize_t got = read(output, buffer, sizeof buffer);
    if (got <= 0) return false;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The resident set of a process in kibibytes, from the kernel's status file; -1 when unknown.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void BM_StartToWindowShown(benchmark::State& state) {
  long idleKiB = -1;
  for (auto _ : state) {
    Probe probe;
    const Clock::time_point start = Clock::now();
    if (!startProbe(probe)) {
      stopProbe(probe);
      return state.SkipWithError("the start-up probe did not start");
    }
    const bool shown = waitUntilShown(probe.output);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!shown) {
      stopProbe(probe);
      return state.SkipWithError("the window was not shown within 30 s");
    }
    state.SetIterationTime(took.count());
    // Idle: shown, nothing typed, a second for the toolkit to settle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    idleKiB = residentKiB(probe.pid);
    stopProbe(probe);
  }
  state.counters["idle_rss_MB"] = static_cast<double>(idleKiB) / 1024.0;
}
BENCHMARK(BM_StartToWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
