// The "%v" rendering of the status DHT line's values, written straight from
// the reply body: numbers in the %g style, texts as they are, true and
// false, null as "<nil>", arrays as [a b ...], objects as map[k:v ...] in
// key order with the last of a repeated key.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/output_buffer.h"

namespace viravi::commands {

/// One value ready to be written. Making it takes everything writing needs
/// beyond the body: for an object or array, the sorted keys of its objects
/// (no more than four bytes a member, never more than the value's own size).
/// Writing then allocates nothing, so memory cannot run out halfway through
/// a line.
class VerbValue {
 public:
  /// The value at pos of a body that json::readsLeniently accepted.
  VerbValue(std::string_view body, std::size_t pos);
  ~VerbValue();
  VerbValue(const VerbValue&) = delete;
  VerbValue& operator=(const VerbValue&) = delete;

  void write(json::OutputBuffer& out) const;

  class Writer;

 private:
  std::unique_ptr<Writer> writer_;
};

/// The "%v" text of the value at pos, or "<nil>" without a value.
std::string formatValue(std::string_view body, std::optional<std::size_t> pos);

}  // namespace viravi::commands
