// Exact numbers: correctly rounded reading, the shortest-digits forms that
// printJson and the inline form write, and plain integers as they were sent.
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

/// A number's literal as a signed 64-bit integer when it is a plain integer
/// that fits; nullopt otherwise (12.5, 3.0 and 1e3 included).
std::optional<int64_t> readPlainInt64(std::string_view literal);

/// Appends v as the inline form shows a number (the "%v" verb's form for a
/// float): shortest digits, plain notation when the decimal exponent lies in
/// [-4, 5], otherwise "d.ddde+XX" with at least two exponent digits.
void appendVerbNumber(double v, std::string& out);

}  // namespace viravi::json
