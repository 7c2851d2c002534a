// libFuzzer target: the lenient record decoders behind the four layouts, and
// the status layout's formatting of any value, the whole body's included. Any body, however broken
// or hostile, decodes to some record without crashing: the layouts are printed even for a reply
// that does not decode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const viravi::NodeStatus status = viravi::decodeNodeStatus(body);
  (void)viravi::formatValue(status.dhtStats ? &*status.dhtStats : nullptr);
  (void)viravi::decodeNodeIdentity(body);
  (void)viravi::decodePeerList(body);
  for (const viravi::GroupSummary& group : viravi::decodeGroupList(body)) (void)group;
  viravi::JsonValue value;
  if (viravi::parseJson(body, value)) (void)viravi::formatValue(&value);
  return 0;
}
