// How long the Win32 window takes from the start of its process until it is shown, and how much
// memory the process holds once it idles, against a minimal Win32 window program started the
// same way. Both windows are this program started anew with another argument:
//   window_startup            runs the measurement and prints a table
//   window_startup quelvo     shows the tool's window (with services that never run here)
//   window_startup minimal    shows a bare window of the system's own class
// A shown window signals a named event and then idles until the measurement closes it.

#include <windows.h>
// After windows.h, which it builds on.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app_windows/main_window.h"

namespace {

constexpr wchar_t kShownEvent[] = L"QuelvoWindowStartupShown";
constexpr int kRuns = 15;

int showAndIdle(const std::wstring& kind) {
  HANDLE shown = OpenEventW(EVENT_MODIFY_STATE, FALSE, kShownEvent);
  std::unique_ptr<quelvo::MainWindow> window;
  HWND handle = nullptr;
  if (kind == L"quelvo") {
    window = quelvo::MainWindow::create(
        quelvo::WindowServices{}, [](quelvo::Sound) {}, quelvo::CloseAction::kQuitMessageLoop);
    if (!window) return 1;
    window->show(SW_SHOWNORMAL);
    handle = window->handle();
  } else {
    handle =
        CreateWindowExW(0, L"STATIC", L"minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        310, 436, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(handle, SW_SHOWNORMAL);
    UpdateWindow(handle);
  }
  if (shown != nullptr) SetEvent(shown);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (!IsWindow(handle)) break;
  }
  return 0;
}

struct Run {
  double milliseconds = 0;
  SIZE_T workingSet = 0;
  SIZE_T privateBytes = 0;
};

bool measureOnce(const std::wstring& kind, Run& run) {
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, kShownEvent);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + kind;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    CloseHandle(shown);
    return false;
  }
  const bool ok = WaitForSingleObject(shown, 60000) == WAIT_OBJECT_0;
  run.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Idle: the window has painted and waits for messages.
  WaitForInputIdle(process.hProcess, 5000);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof(memory);
  if (GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof(memory))) {
    run.workingSet = memory.WorkingSetSize;
    run.privateBytes = memory.PrivateUsage;
  }
  // Ends the window the way the desktop closes a program's windows.
  EnumThreadWindows(
      process.dwThreadId,
      [](HWND window, LPARAM) -> BOOL {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
      },
      0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(shown);
  return ok;
}

template <typename Field>
double median(std::vector<Run> runs, Field field) {
  std::sort(runs.begin(), runs.end(),
            [&](const Run& a, const Run& b) { return field(a) < field(b); });
  return field(runs[runs.size() / 2]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2) return showAndIdle(argv[1]);
  std::printf("%-10s %6s %12s %12s %14s %14s\n", "window", "runs", "median ms", "min ms",
              "working set", "private bytes");
  for (const wchar_t* kind : {L"minimal", L"quelvo"}) {
    std::vector<Run> runs;
    Run warmUp;
    measureOnce(kind, warmUp);  // The first start fills the caches; it is not counted.
    for (int i = 0; i < kRuns; ++i) {
      Run run;
      if (measureOnce(kind, run)) runs.push_back(run);
    }
    if (runs.empty()) {
      std::printf("%-10ls no window was shown\n", kind);
      return 1;
    }
    std::printf(
        "%-10ls %6zu %12.1f %12.1f %14.0f %14.0f\n", kind, runs.size(),
        median(runs, [](const Run& r) { return r.milliseconds; }),
        std::min_element(runs.begin(), runs.end(),
                         [](const Run& a, const Run& b) { return a.milliseconds < b.milliseconds; })
            ->milliseconds,
        median(runs, [](const Run& r) { return static_cast<double>(r.workingSet); }),
        median(runs, [](const Run& r) { return static_cast<double>(r.privateBytes); }));
  }
  return 0;
}
