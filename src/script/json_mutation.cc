/*
 * Applies changes to a JSON tree at the end of a step path. followForWrite walks to the target or
 * to its parent, and each function stores, merges, appends, removes or erases there. A function
 * returns false when the walk does not reach a non-null value. appendElement falls back on store,
 * so both keep the rule that only the last step may be missing.
 */
#include "script/json_mutation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "script/json_document.h"

namespace quelvo::json {
namespace {

// For example, target {"a":[1],"b":2} with source {"a":[3],"b":{"x":1}} gives
// {"a":[1,3],"b":{"x":1}}: the array member is extended and the number is replaced.
void extend(Json& target, const Json& source) {
  if (target.is_array()) {
    if (source.is_array()) {
      for (const Json& element : source) target.push_back(element);
    }
    return;
  }
  if (!target.is_object()) {
    target = source;
    return;
  }
  const auto mergeMember = [&target](const std::string& name, const Json& value) {
    const auto found = target.find(name);
    if (found == target.end() || !found->is_structured()) {
      target[name] = value;
    } else {
      extend(*found, value);
    }
  };
  if (source.is_object()) {
    for (const auto& [name, value] : source.items()) mergeMember(name, value);
  } else if (source.is_array()) {
    // An array source merges into an object as members named "0", "1" and so on.
    for (std::size_t i = 0; i < source.size(); ++i) mergeMember(std::to_string(i), source[i]);
  }
}

}  // namespace

int depthLeft(const Steps& steps, std::size_t extra) {
  // The clamp keeps the result at 0 or above. A path of 600 steps leaves 0, so only a scalar can
  // be parsed there.
  return JsonDocument::kMaxDepth -
         static_cast<int>(std::min<std::size_t>(steps.size() + extra, JsonDocument::kMaxDepth));
}

bool store(Json& root, const Steps& steps, Json value) {
  if (steps.empty()) {
    root = std::move(value);
    return true;
  }
  const FoundForWrite parentFound = followForWrite(root, steps, steps.size() - 1);
  if (!leadsToValue(parentFound)) return false;
  Json& parent = *parentFound.value;
  const Step& last = steps.back();
  if (parent.is_object()) {
    parent[last.name] = std::move(value);
    return true;
  }
  // Fails when the parent is neither an object nor an array, or when elementIndex rejects the last
  // step.
  std::uint64_t index = 0;
  if (!parent.is_array() || !elementIndex(last, index)) return false;
  if (index < parent.size()) {
    parent[static_cast<std::size_t>(index)] = std::move(value);
    return true;
  }
  // For example, index 5 on a two-element array is a gap of 3: three nulls are pushed and then the
  // value, which leaves six elements.
  if (index - parent.size() > static_cast<std::uint64_t>(JsonDocument::kMaxArrayGap)) return false;
  while (parent.size() < index) parent.push_back(Json(nullptr));
  parent.push_back(std::move(value));
  return true;
}

bool mergeInto(Json& root, const Steps& steps, const Json& source) {
  const FoundForWrite found = followForWrite(root, steps, steps.size());
  if (!leadsToValue(found)) return false;
  extend(*found.value, source);
  return true;
}

bool appendElement(Json& root, const Steps& steps, Json element) {
  const FoundForWrite found = followForWrite(root, steps, steps.size());
  if (found.reach == Reach::kValue && found.value->is_array()) {
    found.value->push_back(std::move(element));
    return true;
  }
  Json array = Json::array();
  array.push_back(std::move(element));
  return store(root, steps, std::move(array));
}

bool removeElement(Json& root, const Steps& steps, int index) {
  const FoundForWrite found = followForWrite(root, steps, steps.size());
  if (found.reach != Reach::kValue || !found.value->is_array()) return false;
  Json& array = *found.value;
  const auto size = static_cast<std::int64_t>(array.size());
  // Computed in 64 bits so that adding a negative index to the size cannot wrap; -1 on three
  // elements gives 2.
  const std::int64_t at = index < 0 ? size + index : index;
  if (at < 0 || at >= size) return false;
  array.erase(static_cast<std::size_t>(at));
  return true;
}

bool deleteAt(Json& root, const Steps& steps) {
  if (steps.empty()) return false;
  const FoundForWrite parentFound = followForWrite(root, steps, steps.size() - 1);
  if (!leadsToValue(parentFound)) return false;
  Json& parent = *parentFound.value;
  std::uint64_t index = 0;
  if (parent.is_object()) {
    parent.erase(steps.back().name);
  } else if (parent.is_array() && elementIndex(steps.back(), index) && index < parent.size()) {
    parent[static_cast<std::size_t>(index)] = Json(nullptr);
  }
  return true;
}

void release(Json& value) {
  if (value.is_array()) {
    auto& elements = value.get_ref<Json::array_t&>();
    // The children are emptied first, so each element is already empty when the vector is cleared.
    for (Json& element : elements) {
      if (element.is_structured()) release(element);
    }
    elements.clear();
  } else if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    for (auto& member : members) {
      if (member.second.is_structured()) release(member.second);
    }
    members.clear();
  }
}

}  // namespace quelvo::json
