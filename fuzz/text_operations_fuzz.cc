// The character-aware text operations with fuzzed texts, markers, positions and counts.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "text/find.h"
#include "text/replace.h"
#include "text/split.h"
#include "text/trim.h"

// Only the two checks below can trap; every other call's result is dropped, so those calls only
// have to return without crashing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  // The three texts, then the two numbers and the flag, are taken from the input one after
  // another.
  fuzzing::FuzzInput input(data, size);
  const Text text(input.text());
  const Text first(input.text());
  const Text second(input.text());
  const std::int64_t start = input.number();
  const std::int64_t count = input.number();
  const CaseRule caseSwitch = input.flag() ? CaseRule::kIgnoreCase : CaseRule::kMatchCase;

  const Position found = findText(text, first, start, caseSwitch);
  // A hit is a 1-based byte position inside the text, so 0 or anything past text.size() is a place
  // that does not exist.
  if (found != kNotFound && (found < 1 || found > static_cast<Position>(text.size())))
    __builtin_trap();
  findNoCase(text, first, start);
  const Text between = textBetween(text, first, second, start, caseSwitch);
  // The text between two markers is a part of the text, so it is never longer than the whole.
  if (between.size() > text.size()) __builtin_trap();
  replaceText(text, first, second, start, count, caseSwitch);
  // The pairs swap the two markers both ways, so one replacement can produce the other's marker.
  replacePairs(text, {{first, second}, {second, first}}, count, start, caseSwitch);
  textAfterLast(text, first, start, caseSwitch);
  findHeaderValue(text, first);
  splitText(text, first);
  trimSpaces(text);
  return 0;
}
