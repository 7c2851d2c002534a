// JSON for viravi: one generic value, one reader and the indented, key-sorted
// writer used to show replies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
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

/// Reads `body` like parseJson but keeps every object's members in body
/// order, repeated keys included, and reads a number beyond a double's range
/// as null rather than failing. For lenient decoding of records, which
/// matches keys without regard to letter case (and so must know which
/// spelling came last) and takes what it can from such a body.
bool parseJsonInBodyOrder(std::string_view body, JsonValue& out);

/// Sorts the members of every object in `value` by key, keeping only the
/// last member of each repeated key: the form parseJson returns.
void sortObjects(JsonValue& value);

/// A number's literal (JsonValue::text) as a signed 64-bit integer when it
/// is a plain integer that fits; nullopt otherwise (12.5, 3.0 and 1e3
/// included).
std::optional<int64_t> readPlainInt64(std::string_view literal);

/// Appends v as the "%v" verb shows a float: shortest digits, plain notation
/// when the decimal exponent lies in [-4, 5], otherwise "d.ddde+XX" with at
/// least two exponent digits.
void appendVerbNumber(double v, std::string& out);

}  // namespace viravi::json
