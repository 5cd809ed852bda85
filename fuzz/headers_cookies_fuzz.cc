// Header normalisation and cookie collection and merging, with texts as a server or a caller
// could send them.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "http/cookies.h"
#include "http/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  fuzzing::FuzzInput input(data, size);
  const Text headers(input.text());
  const Text received(input.text());
  CookieText sent(input.text());
  const int method = static_cast<int>(input.number());

  const Text normalised = normaliseHeaderText(headers);
  if (normaliseHeaderText(normalised) != normalised) __builtin_trap();
  headerName(headers);
  headerValue(headers);
  completeDefaultHeaders(headers, received, method, true);
  const CookieText collected = collectSetCookies(headers);
  const CookieText merged = mergeCookieText(sent, collected + received);
  if (merged != sent) __builtin_trap();
  return 0;
}
