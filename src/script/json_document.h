#pragma once

// One JSON value, the document, read and changed by path.
//
// A path is a chain of steps: ".name", "['name']" or "[\"name\"]" for a member, "[index]" (0-based
// decimal) for an element. The empty path is the whole document; a path that begins with "[" starts
// at the root; any other path begins with a member name and is taken relative to the root, even
// when that name begins with the letters of the root's name "da" ("data.content" is member data,
// then content). A path that begins with "da" itself ("da.x", "da['x']", "da") counts as rooted
// when, read that way, it leads to a value that is not null. A path that cannot be parsed, or that
// leads through an absent or null member, leads nowhere: reads give the empty text, valueType -1,
// writes false.
//
// Texts go in and come out as GBK; the values inside are UTF-8. Texts read out follow the script
// conversions that users of this document have always seen: a string as itself, a number in the
// ECMAScript number-to-text form, "true"/"false", "[object Object]" for an object and an array as
// its elements' texts joined with commas. JSON texts are compact and escaped as JSON.stringify
// escapes them. A string stored with setValue holds U+2400 where the value held a backslash, and
// every read turns U+2400 back into a backslash.
//
// Copies of a document are further handles on the same value: a change through one is seen
// through the others. load and getObject give a handle a value of its own. Nothing throws.

#include <memory>
#include <vector>

#include "text/text.h"

namespace quelvo {

// What valueType reports; there is no kind 3.
enum JsonValueType : int {
  kJsonUnresolved = -1,  // a path through an absent or null member, or one that does not parse
  kJsonNull = 0,         // null, or a member or element absent from an existing object or array
  kJsonBoolean = 1,
  kJsonNumber = 2,
  kJsonObject = 4,
  kJsonArray = 5,
  kJsonString = 6,
};

class JsonDocument {
 public:
  // The name a rooted path begins with.
  static constexpr const char* kRootName = "da";
  // How deeply objects and arrays may nest; a text or a write that goes deeper is refused.
  static constexpr int kMaxDepth = 512;
  // How far beyond the end of an array setArrayItem may write; the gap fills with null.
  static constexpr int kMaxArrayGap = 65536;

  // A document that holds an empty object.
  JsonDocument();
  JsonDocument(const JsonDocument&) = default;
  JsonDocument& operator=(const JsonDocument&) = default;
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  ~JsonDocument();

  // Replaces the document with the JSON text: true for any JSON value but null. An empty text, null
  // or a text that is not JSON (an HTML page, a truncated answer, nesting deeper than kMaxDepth)
  // gives false and leaves the document null. What a script engine reads from valid JSON without
  // complaint loads too: a number beyond the range of a double is an infinity (its text
  // "Infinity" or "-Infinity", its JSON text null), and a \u escape of a lone surrogate is one
  // character that reads as "?". Other handles on the old document keep it.
  bool load(const Text& json);
  // Makes the document an empty object.
  bool clear();
  // The whole document as JSON text ("null" after a failed load).
  Text toJsonText() const;

  // Without asJson, stores the value as a string at the path, a backslash kept as U+2400. With
  // asJson the value is a JSON text: over an existing value that is not null it is merged (an
  // array gets the source's elements appended; an object takes, member by member, the source's
  // value where its own is a string, a number, a boolean, null or absent, and merges where its own
  // is an object or array; any other existing value is replaced), and the empty text counts as
  // "{}"; elsewhere it is stored as it is. False when the path's parent does not exist or the JSON
  // text is invalid; then nothing changes.
  bool setValue(const Text& path, const Text& value, bool asJson = false);
  // Stores the value of a JSON text at the path.
  bool setExpression(const Text& path, const Text& expression);
  // Writes the rooted form of the path back into it ("da", "da" + path or "da." + path unless it
  // is rooted already) and tells whether it leads to a value that is not null.
  bool resolvePath(Text& path) const;
  int valueType(const Text& path = Text()) const;
  // The text of the value at the path, or with asJson its JSON text ("null" for null); the empty
  // text for null (without asJson) and for anything absent.
  Text getText(const Text& path = Text(), bool asJson = false) const;
  // The member names of the object at the path, in their order in the document, as a script
  // gives them: one text joined with CR LF and split at CR LF again, so that a name holding CR LF
  // counts as two names and a text that is empty (an object whose only name is empty) as none.
  // 0 and an empty list for anything that is not an object.
  int memberNames(std::vector<Text>& names, const Text& path = Text()) const;
  // The length of the array at the path; 0 for anything else.
  int arrayCount(const Text& path = Text()) const;
  // A new document of its own holding a copy of the value at the path; null when there is none.
  JsonDocument getObject(const Text& path = Text()) const;
  // Appends the value (a string, or with raw a JSON text) to the array at the path, first making
  // the path an empty array when it holds anything else.
  bool appendToArray(const Text& value, const Text& path = Text(), bool raw = false);
  // getObject of element index of the array at the path.
  JsonDocument getArrayObject(int index, const Text& path = Text()) const;
  // With asJson, the JSON text of the element; otherwise the element's text when it is a string
  // and the empty text for any other kind.
  Text getArrayText(int index, const Text& path = Text(), bool asJson = false) const;
  // Stores the value (a string, or with raw a JSON text) as element index of the array at the
  // path (or member index of an object).
  bool setArrayItem(int index, const Text& path, const Text& value, bool raw = false);
  // Removes element index (a negative index counts from the end) of the array at the path.
  bool removeArrayItem(int index, const Text& path = Text());
  // Removes the member at the path; an array element becomes null. True also when the member was
  // already absent from an existing value.
  bool deleteMember(const Text& path);
  bool setNumber(const Text& path, double value);
  // The number at the path (a boolean as 1 or 0, a string that is a decimal number as that
  // number); 0 for anything else.
  double getNumber(const Text& path = Text()) const;
  // The JSON text of the value at the path; the empty text when there is none.
  Text getJsonText(const Text& path = Text()) const;

 private:
  struct Value;
  // Shared by the copies of this handle.
  std::shared_ptr<Value> value_;
};

}  // namespace quelvo
