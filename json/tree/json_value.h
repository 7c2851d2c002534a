// A generic tree of JSON values, read by the JSON layer's own reader. The
// program never builds one: it reads replies straight from their bytes
// (json_walk.h) and shows them from an index of their keys. The tree serves
// the tests, the fuzz targets and the references that hold the program's
// readers and writers to the plain way of doing their work.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viravi::json::tree {

/// A generic JSON value. Objects keep their members sorted by key (byte
/// order) with the last duplicate winning, as the reader resolves them.
struct JsonValue {
  enum class Kind { Null, False, True, Number, String, Array, Object };
  Kind kind = Kind::Null;
  double number = 0;                ///< Number: nearest double
  std::string text;                 ///< String: decoded UTF-8; Number: the literal as written
  std::vector<JsonValue> elements;  ///< Array
  std::vector<std::pair<std::string, JsonValue>> members;  ///< Object, sorted by key

  // Copying and freeing walk nested values without recursion, so a value
  // nested 10000 levels deep cannot exhaust the stack.
  JsonValue() = default;
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&&) = default;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&&) = default;
  ~JsonValue();

  /// Object member by exact key, or nullptr.
  const JsonValue* find(std::string_view key) const;

 private:
  void copyScalar(const JsonValue& other);
};

/// Reads `body` as exactly one JSON value. Returns false when it is not one
/// (`out` is then left as it was).
bool parseJson(std::string_view body, JsonValue& out);

/// Reads `body` like parseJson but keeps every object's members in body
/// order, repeated keys included, and reads a number beyond a double's range
/// as null rather than failing. For lenient decoding of records, which
/// matches keys without regard to letter case (and so must know which
/// spelling came last) and takes what it can from such a body.
bool parseJsonInBodyOrder(std::string_view body, JsonValue& out);

/// Sorts the members of every object in `value` by key, keeping only the
/// last member of each repeated key: the form parseJson returns.
void sortObjects(JsonValue& value);

}  // namespace viravi::json::tree
