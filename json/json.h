// The face of the JSON layer for a reply shown as it came: re-indented,
// key-sorted JSON. The layer's other public headers: json_walk.h (reading a
// body value by value without a tree), inline_value.h (a value on one line,
// as the status layout shows the DHT counters), json_number.h (exact
// numbers) and json_text.h (escaping of texts, decoding of strings). Every
// writer of the layer writes into an io::Writer (io/writer.h). The reader and the index behind them
// are the layer's own.
#pragma once

#include <string_view>

#include "io/writer.h"

namespace viravi::json {

/// Shows a reply body: re-indented, key-sorted JSON when it reads as JSON
/// (plain integers keep the digits they were sent with), the raw
/// bytes otherwise; always followed by one newline.
void printJson(std::string_view body, io::Writer& out);

}  // namespace viravi::json
