// A JSON value on one line, written straight from the body, as the status
// layout shows the node's DHT counters (the "%v" form of a decoded value):
// numbers as appendVerbNumber writes them, texts as they are, true and
// false, null as "<nil>", arrays as [a b ...], objects as map[k:v ...] in
// key order with the last of a repeated key.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/writer.h"

namespace viravi::json {

/// One value ready to be written. Making it takes everything writing needs
/// beyond the body: the sorted keys of the value's objects (object_index.h)
/// and room for its deepest nesting. Writing then allocates nothing, so
/// memory cannot run out halfway through a line.
class InlineValue {
 public:
  /// The value at pos of a body that readsLeniently (json_walk.h) accepted.
  InlineValue(std::string_view body, std::size_t pos);
  ~InlineValue();
  InlineValue(const InlineValue&) = delete;
  InlineValue& operator=(const InlineValue&) = delete;

  void write(io::Writer& out) const;

  class Writer;

 private:
  std::unique_ptr<Writer> writer_;
};

/// The inline text of the value at pos, or "<nil>" without a value.
std::string inlineText(std::string_view body, std::optional<std::size_t> pos);

}  // namespace viravi::json
