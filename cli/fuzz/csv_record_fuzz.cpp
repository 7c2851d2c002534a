// libFuzzer target: the list-value reader must accept or reject any bytes
// without crashing, and an accepted value yields at least one item unless empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "csv_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items;
  const auto error = cli::readCsvRecord(value, items);
  if (!error && !value.empty() && items.empty()) std::abort();
  if (error && error->empty()) std::abort();
  return 0;
}
