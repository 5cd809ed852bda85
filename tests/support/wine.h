#pragma once

// Whether the test runs under Wine rather than on Windows, for the few cases where Wine's own
// stack falls short of the Windows one: those cases say why, and still run on Windows.

#ifdef _WIN32
#include <windows.h>
#endif

#include <string_view>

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

// Whether a fetch of the address through a proxy that wants credentials cannot work here: Wine's
// WinHTTP sends the CONNECT of an https tunnel without the proxy's credentials and does not
// answer its 407, so no tunnel opens. Such a fetch must fail cleanly, and reach no server.
[[nodiscard]] inline bool authenticatingProxyOpensNoTunnelTo(std::string_view url) {
  return runsUnderWine() && url.starts_with("https:");
}

}  // namespace quelvo::testing
