// libFuzzer target: the lenient record decoders behind the four layouts, and
// the status layout's formatting of any value, the whole body's included. Any body, however broken
// or hostile, decodes to some record without crashing: the layouts are printed even for a reply
// that does not decode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/format_value.h"
#include "commands/records.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const viravi::commands::NodeStatus status = viravi::commands::decodeNodeStatus(body);
  (void)viravi::commands::formatValue(status.dhtStats ? &*status.dhtStats : nullptr);
  (void)viravi::commands::decodeNodeIdentity(body);
  (void)viravi::commands::decodePeerList(body);
  for (const viravi::commands::GroupSummary& group : viravi::commands::decodeGroupList(body))
    (void)group;
  viravi::json::JsonValue value;
  if (viravi::json::parseJson(body, value)) (void)viravi::commands::formatValue(&value);
  return 0;
}
