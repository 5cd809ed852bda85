#pragma once

// Whether the test runs under Wine rather than on Windows, for the few cases where Wine's own
// stack falls short of the Windows one: those cases say why, and still run on Windows.

#ifdef _WIN32
#include <windows.h>
#endif

namespace quelvo::testing {

[[nodiscard]] inline bool runsUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace quelvo::testing
