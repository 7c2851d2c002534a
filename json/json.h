// JSON for viravi: one generic value, one reader and the indented, key-sorted
// writer used to show replies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viravi::json {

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

/// Shows a reply body: re-indented, key-sorted JSON when it reads as JSON
/// (plain integers keep the digits they were sent with), the raw
/// bytes otherwise; always followed by one newline.
void printJson(std::string_view body, std::ostream& out);

}  // namespace viravi::json
