#pragma once

// The path language: steps ".name", "['name']" or "[\"name\"]" for a member and "[index]" for an
// element, parsed and followed through a value.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "script/json_value.h"
#include "text/text.h"

namespace quelvo::json {

inline constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();

struct Step {
  bool index = false;               // written "[digits]"
  std::string name;                 // the member name (UTF-8); for an index, its digits
  std::uint64_t number = kNoIndex;  // the element an index step names
};
using Steps = std::vector<Step>;

// An index step; a negative index names no element.
Step indexStep(int index);

// The element a step names in an array: an index step, or a name that is a canonical index.
bool elementIndex(const Step& step, std::uint64_t& index);

enum class Reach {
  kValue,    // the path leads to a value (possibly null)
  kAbsent,   // the last step names nothing in an existing value
  kNowhere,  // a step before the last met an absent or null value
};

template <typename Value>
struct Reached {
  Reach reach;
  Value* value;
};
using Found = Reached<const Json>;
using FoundForWrite = Reached<Json>;

// Where the first count steps lead from the root (all of them when count is left out).
Found follow(const Json& root, const Steps& steps);
Found follow(const Json& root, const Steps& steps, std::size_t count);
FoundForWrite followForWrite(Json& root, const Steps& steps, std::size_t count);

// A value that is there and is not null.
bool leadsToValue(const Found& found);
bool leadsToValue(const FoundForWrite& found);

// The steps of a caller's path from the root. A path that begins with the root's own name is
// taken as rooted only when, read that way, it leads to a value that is not null; otherwise its
// first name is a member of the root like any other. No steps when the path does not parse.
struct Resolved {
  std::optional<Steps> steps;
  bool rooted = false;
};
Resolved resolve(const Json& root, const Text& path);

std::optional<Steps> stepsOf(const Json& root, const Text& path);

// Where the caller's path leads.
Found find(const Json& root, const Text& path);

}  // namespace quelvo::json
