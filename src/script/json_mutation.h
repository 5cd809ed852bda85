#pragma once

// Changes to a value where a path leads.

#include <cstddef>

#include "script/json_path.h"
#include "script/json_value.h"

namespace quelvo::json {

// How deeply a value stored where the steps lead may nest, with extra steps below them.
int depthLeft(const Steps& steps, std::size_t extra = 0);

// Stores the value where the steps lead. The value before the last step must exist and not be
// null: an object gets the member, an array the element (a gap up to it fills with null, at most
// JsonDocument::kMaxArrayGap of them).
bool store(Json& root, const Steps& steps, Json value);

// Merges the source into the value where the steps lead, which must exist and not be null. An
// array target gets the elements of an array source appended. An object target takes, for each
// member of the source (each element of an array source, named by its index), the source's value
// where its own member is absent, null, a string, a boolean or a number, and merges into its own
// member where that is an object or an array. An object or array target meeting any other source
// stays as it is; a target of any other kind is replaced by the source.
bool mergeInto(Json& root, const Steps& steps, const Json& source);

// Appends the element to the array where the steps lead; a value there that is not an array is
// first replaced by an empty one.
bool appendElement(Json& root, const Steps& steps, Json element);

// Removes element index of the array where the steps lead; a negative index counts from the end.
bool removeElement(Json& root, const Steps& steps, int index);

// Removes the member where the steps lead; an array element becomes null. True also when the
// member was already absent from an existing value.
bool deleteAt(Json& root, const Steps& steps);

// Empties the value from the innermost objects and arrays outwards, so that destroying it costs
// no more than freeing what it holds. The library's own destruction moves the members of every
// object and array onto a stack of its own first, which makes letting go of a large document
// cost nearly as much as reading it. Nesting is bounded by JsonDocument::kMaxDepth for every
// value a document holds, which bounds the recursion.
void release(Json& value);

}  // namespace quelvo::json
