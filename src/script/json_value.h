#pragma once

// The value a JsonDocument holds, shared by the pieces that read, parse, walk and change it.
// Member order is the order of the text, as a script engine enumerates members.

#include <nlohmann/json.hpp>

namespace quelvo::json {

using Json = nlohmann::ordered_json;

}  // namespace quelvo::json
