// A fuzzed answer loaded as a document, then read and written through fuzzed paths.

#include <cstddef>
#include <cstdint>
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
  // A document's own JSON text must load again.
  const Text again = document.toJsonText();
  JsonDocument reloaded;
  if (loaded && document.valueType() != 0 && !reloaded.load(again)) __builtin_trap();
  return 0;
}
