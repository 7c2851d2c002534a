// libFuzzer target: the list-value reader accepts or rejects any bytes
// without crashing.
// - A rejection names its cause in one of the known forms, with line and
//   column counted from 1 and the fault's line not before the record's.
// - An accepted non-empty value gives at least one item; a value without
//   quotes and line breaks gives exactly its comma-separated pieces.
// - Items written back as one record (every field quoted, quotes doubled)
//   read back unchanged, unless a line break inside them would be folded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv_record.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view value, std::string_view detail = {}) {
  std::fprintf(stderr, "csv_record_fuzz: %s\nvalue: %.*s\ndetail: %.*s\n", what,
               static_cast<int>(value.size()), value.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Reads a decimal number of at least one digit and no leading zero at `text`;
// -1 when there is none.
long readNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || (digits > 1 && text[0] == '0')) return -1;
  const long number = std::stol(std::string(text.substr(0, digits)));
  text.remove_prefix(digits);
  return number;
}

bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool isKnownCause(std::string_view cause) {
  if (cause == "EOF") return true;
  long recordLine = -1;
  if (consume(cause, "record on line ")) {
    recordLine = readNumber(cause);
    if (recordLine < 1 || !consume(cause, "; ")) return false;
  }
  if (!consume(cause, "parse error on line ")) return false;
  const long line = readNumber(cause);
  if (line < 1 || !consume(cause, ", column ")) return false;
  // A record that began on the fault's line is not named twice.
  if (recordLine != -1 && recordLine >= line) return false;
  const long column = readNumber(cause);
  if (column < 1 || !consume(cause, ": ")) return false;
  return cause == "bare \" in non-quoted-field" ||
         cause == "extraneous or missing \" in quoted-field";
}

std::string quotedRecord(const std::vector<std::string>& items) {
  std::string record;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) record += ',';
    record += '"';
    for (const char c : items[i]) {
      if (c == '"') record += '"';
      record += c;
    }
    record += '"';
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items;
  const auto error = viravi::cli::readCsvRecord(value, items);
  if (error) {
    if (!isKnownCause(*error)) fail("a cause of unknown form", value, *error);
    return 0;
  }
  if (!value.empty() && items.empty()) fail("a non-empty value gave no items", value);

  if (value.find_first_of("\"\r\n") == std::string_view::npos) {
    std::vector<std::string> pieces;
    std::string_view rest = value;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
      pieces.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    pieces.emplace_back(rest);
    if (!value.empty() && pieces != items) fail("plain pieces were not split at commas", value);
  }

  bool folds = false;
  for (const std::string& item : items) folds = folds || item.find('\r') != std::string::npos;
  if (items.empty() || folds) return 0;
  const std::string record = quotedRecord(items);
  std::vector<std::string> again;
  if (const auto reread = viravi::cli::readCsvRecord(record, again))
    fail("items written back do not read", value, *reread);
  if (again != items) fail("items written back read as others", value, record);
  return 0;
}
