// The page fetch's own splitting of an address into host, port and path.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "http/inet_fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  fuzzing::FuzzInput input(data, size);
  const Text url(input.text());
  const Text headers(input.text());
  const Text host = urlHost(url);
  const Text hostAndPort = urlHost(url, true);
  // Traps when the bare host is longer than the host asked for with its port.
  if (host.size() > hostAndPort.size()) __builtin_trap();
  // Only run, so that crashes or hangs show; the port is not checked.
  static_cast<void>(urlPort(url));
  const Text path = urlPath(url);
  // Any address, even empty or with no path, must give a path that starts with a slash.
  if (path.empty() || path.view().front() != '/') __builtin_trap();
  static_cast<void>(agentFromHeaders(headers));
  return 0;
}
