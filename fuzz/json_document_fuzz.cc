// A fuzzed answer loaded as a document, then read and written through fuzzed paths.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "script/json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelvo;
  fuzzing::FuzzInput input(data, size);
  const Text json(input.text());
  const Text path(input.text());
  const Text value(input.text());
  const int index = static_cast<int>(input.number() % 70000);

  JsonDocument document;
  const bool loaded = document.load(json);
  if (!loaded && !document.getText().empty()) __builtin_trap();
  document.getText(path);
  document.getText(path, true);
  document.valueType(path);
  std::vector<Text> names;
  document.memberNames(names, path);
  document.arrayCount(path);
  document.getArrayText(index, path);
  document.getObject(path).toJsonText();
  document.getNumber(path);
  Text resolved = path;
  document.resolvePath(resolved);

  JsonDocument copy = document;
  copy.setValue(path, value);
  copy.setValue(path, value, true);
  copy.appendToArray(value, path);
  copy.setArrayItem(index, path, value, true);
  copy.removeArrayItem(index, path);
  copy.deleteMember(path);
  copy.setNumber(path, 1.5);
  copy.toJsonText();
  // A document's own JSON text must load again. Not so where the text escapes U+2400, which
  // every read writes out as a bare backslash (GBK has no such character, so only the escape can
  // bring it in), nor where the whole document is a number beyond the range of a double, whose
  // JSON text is null.
  const Text again = document.toJsonText();
  const bool standIn = json.view().find("2400") != std::string_view::npos;
  if (loaded && !standIn && again != Text("null")) {
    JsonDocument reloaded;
    if (!reloaded.load(again)) __builtin_trap();
    // Once through, a text has lost what it loses on the way (characters GBK lacks, infinities,
    // lone surrogates, names that became equal by that and merged): from then on it stays.
    const Text settled = reloaded.toJsonText();
    JsonDocument third;
    if (!third.load(settled) || third.toJsonText() != settled) __builtin_trap();
  }
  return 0;
}
