/*
 * Keeps one parsed JSON value behind a shared handle. Each read or write turns the path into steps
 * against the current root, follows them, and then either converts what it finds to text or
 * changes it through the json_mutation functions. Every reading or writing method wraps its work
 * in a catch-all and answers a throw with its failure value: false, 0, -1, the empty text or a
 * null document. Each parse gets depthLeft of its path, which limits how deep a stored value may
 * nest by the number of steps above it.
 */
#include "script/json_document.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "script/json_conversion.h"
#include "script/json_mutation.h"
#include "script/json_parser.h"
#include "script/json_path.h"
#include "script/json_script_text.h"
#include "script/json_value.h"
#include "text/split.h"

namespace quelvo {

using json::Found;
using json::Json;
using json::Reach;
using json::Steps;

namespace {

std::optional<Json> parse(const Text& text, int maxDepth) {
  return json::parseJson(text.view(), maxDepth);
}

// Gives the empty text for an absent value and for a path that leads nowhere, while a null that is
// present gives "null"; this is how a JSON read tells the two apart.
Text jsonTextOf(const Found& found) {
  if (found.reach != Reach::kValue) return Text();
  std::string out;
  json::appendJson(out, *found.value);
  return json::readOut(out);
}

Text plainTextOf(const Found& found) {
  if (found.reach != Reach::kValue) return Text();
  std::string out;
  json::appendPlainText(out, *found.value);
  return json::readOut(out);
}

// The separator of the names text that memberNames splits, as a script gives it.
const Text kNameSeparator("\r\n");

}  // namespace

struct JsonDocument::Value {
  Json json;

  ~Value() { json::release(json); }

  // The document behind a handle; a handle left empty by a move reads as null.
  static const Json& of(const std::shared_ptr<Value>& value) {
    static const Json kNull;
    return value ? value->json : kNull;
  }
};

// Starts from an empty object rather than null, because a write by path needs a non-null parent
// and so would fail at once on a null root.
JsonDocument::JsonDocument() : value_(std::make_shared<Value>(Value{Json::object()})) {}

JsonDocument::~JsonDocument() = default;

bool JsonDocument::load(const Text& json) {
  try {
    // The fresh value replaces value_ before parsing. A failed parse therefore leaves this handle
    // on a null document, and either way the handle is detached from the other handles.
    auto fresh = std::make_shared<Value>();
    value_ = fresh;
    std::optional<Json> parsed = parse(json, kMaxDepth);
    // A text that is just null counts as a failure, even though the document now holds null.
    if (!parsed || parsed->is_null()) return false;
    fresh->json = std::move(*parsed);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonDocument::clear() {
  try {
    // Unlike load, this empties the value that the other handles share; a moved-from handle gets a
    // new value first.
    if (!value_) value_ = std::make_shared<Value>();
    value_->json = Json::object();
    return true;
  } catch (...) {
    return false;
  }
}

Text JsonDocument::toJsonText() const {
  try {
    // Wraps the root as a found value, so a null root gives "null" rather than the empty text.
    return jsonTextOf({Reach::kValue, &Value::of(value_)});
  } catch (...) {
    return Text();
  }
}

bool JsonDocument::setValue(const Text& path, const Text& value, bool asJson) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    // The steps are resolved against the current root, because whether a path starting with "da"
    // counts as rooted depends on what it leads to.
    const std::optional<Steps> steps = json::stepsOf(root, path);
    if (!steps) return false;
    if (!asJson) return json::store(root, *steps, Json(json::withBackslashStandIns(value)));
    // A merge happens only when the target exists and is not null. An absent or null target takes
    // the parsed value through store instead, and there an empty text fails to parse.
    if (json::leadsToValue(json::follow(root, *steps))) {
      const std::optional<Json> source =
          parse(value.empty() ? Text("{}") : value, json::depthLeft(*steps));
      return source && json::mergeInto(root, *steps, *source);
    }
    std::optional<Json> source = parse(value, json::depthLeft(*steps));
    return source && json::store(root, *steps, std::move(*source));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setExpression(const Text& path, const Text& expression) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = json::stepsOf(value_->json, path);
    if (!steps) return false;
    // There is no merge here: an existing value is replaced outright, and an empty expression
    // fails to parse.
    std::optional<Json> value = parse(expression, json::depthLeft(*steps));
    return value && json::store(value_->json, *steps, std::move(*value));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::resolvePath(Text& path) const {
  try {
    const Json& root = Value::of(value_);
    const json::Resolved resolved = json::resolve(root, path);
    // The rooted form is written back even when the path leads nowhere. For example,
    // "data.content" becomes "da.data.content" and "[0]" becomes "da[0]".
    if (!resolved.rooted) {
      const Text rootName(kRootName);
      if (path.empty()) {
        path = rootName;
      } else if (path.view().front() == '[') {
        path = rootName + path;
      } else {
        path = rootName + "." + path;
      }
    }
    return resolved.steps && json::leadsToValue(json::follow(root, *resolved.steps));
  } catch (...) {
    return false;
  }
}

int JsonDocument::valueType(const Text& path) const {
  try {
    const Found found = json::find(Value::of(value_), path);
    if (found.reach == Reach::kNowhere) return kJsonUnresolved;
    if (found.reach == Reach::kAbsent) return kJsonNull;
    switch (found.value->type()) {
      case Json::value_t::string:
        return kJsonString;
      case Json::value_t::array:
        return kJsonArray;
      case Json::value_t::object:
        return kJsonObject;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        return kJsonNumber;
      case Json::value_t::boolean:
        return kJsonBoolean;
      case Json::value_t::null:
        return kJsonNull;
      default:
        return kJsonUnresolved;
    }
  } catch (...) {
    return kJsonUnresolved;
  }
}

Text JsonDocument::getText(const Text& path, bool asJson) const {
  try {
    const Found found = json::find(Value::of(value_), path);
    return asJson ? jsonTextOf(found) : plainTextOf(found);
  } catch (...) {
    return Text();
  }
}

int JsonDocument::memberNames(std::vector<Text>& names, const Text& path) const {
  // The list is emptied before the try, so every early return hands back an empty list.
  names.clear();
  try {
    const Found found = json::find(Value::of(value_), path);
    if (found.reach != Reach::kValue || !found.value->is_object()) return 0;
    // The names come as one text joined with CR LF, which is then split again: a name that holds
    // CR LF itself is two names, and an object whose only name is empty has none.
    std::string joined;
    bool first = true;
    for (const auto& [name, member] : found.value->items()) {
      if (!first) joined += kNameSeparator.view();
      first = false;
      joined += name;
    }
    names = splitText(json::toText(joined), kNameSeparator);
    return static_cast<int>(names.size());
  } catch (...) {
    names.clear();
    return 0;
  }
}

int JsonDocument::arrayCount(const Text& path) const {
  try {
    const Found found = json::find(Value::of(value_), path);
    if (found.reach != Reach::kValue || !found.value->is_array()) return 0;
    // Lengths beyond the range of int are clamped to its maximum instead of wrapping negative.
    return static_cast<int>(
        std::min<std::size_t>(found.value->size(), std::numeric_limits<int>::max()));
  } catch (...) {
    return 0;
  }
}

JsonDocument JsonDocument::getObject(const Text& path) const {
  // A freshly constructed JsonDocument owns its own value, so the copy shares nothing with this
  // handle.
  JsonDocument copy;
  try {
    // Set to null first, because otherwise a missing path would return the constructor's empty
    // object.
    copy.value_->json = Json();
    const Found found = json::find(Value::of(value_), path);
    if (found.reach == Reach::kValue) copy.value_->json = *found.value;
  } catch (...) {
    if (copy.value_) copy.value_->json = Json();
  }
  return copy;
}

bool JsonDocument::appendToArray(const Text& value, const Text& path, bool raw) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    const std::optional<Steps> steps = json::stepsOf(root, path);
    if (!steps) return false;
    std::optional<Json> element = raw ? parse(value, json::depthLeft(*steps, 1))
                                      : std::optional<Json>(Json(json::toUtf8(value)));
    return element && json::appendElement(root, *steps, std::move(*element));
  } catch (...) {
    return false;
  }
}

JsonDocument JsonDocument::getArrayObject(int index, const Text& path) const {
  JsonDocument copy;
  try {
    copy.value_->json = Json();
    const Json& root = Value::of(value_);
    std::optional<Steps> steps = json::stepsOf(root, path);
    if (!steps) return copy;
    // The path is resolved first and the index is then appended as a step, so the index never goes
    // through path parsing.
    steps->push_back(json::indexStep(index));
    const Found found = json::follow(root, *steps);
    if (found.reach == Reach::kValue) copy.value_->json = *found.value;
  } catch (...) {
    if (copy.value_) copy.value_->json = Json();
  }
  return copy;
}

Text JsonDocument::getArrayText(int index, const Text& path, bool asJson) const {
  try {
    const Json& root = Value::of(value_);
    std::optional<Steps> steps = json::stepsOf(root, path);
    if (!steps) return Text();
    steps->push_back(json::indexStep(index));
    const Found found = json::follow(root, *steps);
    if (asJson) return jsonTextOf(found);
    // Without asJson only string elements give text; a number element, for example, gives the
    // empty text.
    if (found.reach != Reach::kValue || !found.value->is_string()) return Text();
    return plainTextOf(found);
  } catch (...) {
    return Text();
  }
}

bool JsonDocument::setArrayItem(int index, const Text& path, const Text& value, bool raw) {
  try {
    if (!value_) return false;
    Json& root = value_->json;
    std::optional<Steps> steps = json::stepsOf(root, path);
    if (!steps) return false;
    steps->push_back(json::indexStep(index));
    std::optional<Json> item = raw ? parse(value, json::depthLeft(*steps))
                                   : std::optional<Json>(Json(json::toUtf8(value)));
    return item && json::store(root, *steps, std::move(*item));
  } catch (...) {
    return false;
  }
}

bool JsonDocument::removeArrayItem(int index, const Text& path) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = json::stepsOf(value_->json, path);
    // A negative index counts from the end: -1 on a three-element array removes element 2.
    return steps && json::removeElement(value_->json, *steps, index);
  } catch (...) {
    return false;
  }
}

bool JsonDocument::deleteMember(const Text& path) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = json::stepsOf(value_->json, path);
    // An empty path fails, because the root itself cannot be deleted.
    return steps && json::deleteAt(value_->json, *steps);
  } catch (...) {
    return false;
  }
}

bool JsonDocument::setNumber(const Text& path, double value) {
  try {
    if (!value_) return false;
    const std::optional<Steps> steps = json::stepsOf(value_->json, path);
    // The double is stored as a floating-point JSON number, even when it is a whole value.
    return steps && json::store(value_->json, *steps, Json(value));
  } catch (...) {
    return false;
  }
}

double JsonDocument::getNumber(const Text& path) const {
  try {
    const Found found = json::find(Value::of(value_), path);
    if (found.reach != Reach::kValue) return 0;
    const Json& value = *found.value;
    if (value.is_number()) return json::numberOf(value);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return json::numberInString(value.get_ref<const std::string&>());
    return 0;
  } catch (...) {
    return 0;
  }
}

Text JsonDocument::getJsonText(const Text& path) const {
  try {
    return jsonTextOf(json::find(Value::of(value_), path));
  } catch (...) {
    return Text();
  }
}

}  // namespace quelvo
