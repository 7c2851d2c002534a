// Number reading and writing inside the JSON code: correctly rounded reading
// and the shortest-digits form shown by printJson. What the program itself
// uses of numbers (readPlainInt64, the "%v" form) is declared in json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace viravi::json {

/// True when literal is an optional "-" followed by digits only (no
/// fraction, no exponent): the form whose digits printJson keeps as written.
bool isPlainInteger(std::string_view literal);

/// The nearest double to a literal that already matches the JSON number
/// grammar; nullopt when it is too large for a double. A value too small for
/// a double becomes zero with the literal's sign.
std::optional<double> readNumber(std::string_view literal);

/// Most bytes that writeJsonNumber writes.
inline constexpr std::size_t kMaxNumberBytes = 32;

/// Writes v as appendJsonNumber does at out, which needs kMaxNumberBytes of
/// room; returns the position after the last byte written.
char* writeJsonNumber(double v, char* out);

/// Appends v as printJson writes numbers: shortest round-trip digits, plain
/// notation for zero and magnitudes in [1e-6, 1e21), exponent notation
/// ("1e+21", "1e-7") otherwise, "-0" for negative zero.
void appendJsonNumber(double v, std::string& out);

}  // namespace viravi::json
