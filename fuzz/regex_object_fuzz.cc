// A fuzzed pattern over a fuzzed subject: compiling, matching and every read must stay bounded.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "script/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  fuzzing::FuzzInput input(data, size);
  const Text pattern(input.text());
  const Text subject(input.text());
  const Text replacement(input.text());
  const bool caseSensitive = input.flag();
  const bool global = input.flag();

  RegexObject regex;
  if (!regex.execute(pattern, subject, caseSensitive, true, global, true)) {
    if (regex.matchCount() != 0 || !regex.matchText(1).empty()) __builtin_trap();
    return 0;
  }
  const int count = regex.matchCount();
  for (int i = 0; i <= count + 1 && i < 64; ++i) {
    Position position = 0;
    const Text match = regex.matchText(i, &position);
    if (match.size() > subject.size()) __builtin_trap();
    for (int g = 0; g <= regex.subMatchCount() + 1 && g < 16; ++g)
      regex.subMatchText(i, g, &position);
  }
  regex.replace(replacement);
  regex.getPattern();
  return 0;
}
