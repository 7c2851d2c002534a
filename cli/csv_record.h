// Reads the value of a list option: one comma-separated record by RFC 4180.
// The error texts name the line and column of the fault, so a user can find
// a stray quote in a long value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viravi::cli {

/// Reads the items of one record from `value` into `items` (replacing its
/// contents). An empty value gives no items. Returns the cause text on
/// failure ("EOF", "parse error on line 1, column 2: bare \" in
/// non-quoted-field", ...); `items` is then unspecified.
std::optional<std::string> readCsvRecord(std::string_view value, std::vector<std::string>& items);

}  // namespace viravi::cli
