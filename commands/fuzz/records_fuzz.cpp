// libFuzzer target: the four record layouts, written straight from the body,
// against the same layouts computed the plain way (the body read into a
// generic value, that into a record, the record printed). Any body, however
// broken or hostile, must give the same bytes both ways: the layouts are
// printed even for a reply that does not decode. The input is also read as
// the dht_stats entry of a status reply, so that every shape of value goes
// through the "%v" rendering of the DHT line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/layouts.h"
#include "commands/reference/record_reference.h"
#include "io/string_writer.h"

namespace {

[[noreturn]] void fail(const char* layout, std::string_view body, const std::string& ours,
                       const std::string& reference) {
  std::fprintf(stderr,
               "records_fuzz: the %s layout differs from the reference\nbody: %zu bytes\n"
               "ours:      %s\nreference: %s\n",
               layout, body.size(), ours.c_str(), reference.c_str());
  std::abort();
}

template <typename Show, typename Reference>
void compare(const char* layout, std::string_view body, Show show, Reference reference) {
  viravi::io::StringWriter out;
  show(body, out);
  const std::string expected = reference(body);
  if (out.str() != expected) fail(layout, body, out.str(), expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  compare("status", body, viravi::commands::showStatus, viravi::commands::reference::statusLayout);
  compare("identity", body, viravi::commands::showIdentity,
          viravi::commands::reference::identityLayout);
  compare("peers", body, viravi::commands::showPeers, viravi::commands::reference::peersLayout);
  compare("groups", body, viravi::commands::showGroups, viravi::commands::reference::groupsLayout);
  const std::string asDhtValue = "{\"dht_stats\":{\"PutCount\":" + std::string(body) + "}}";
  compare("status, input as a DHT value", asDhtValue, viravi::commands::showStatus,
          viravi::commands::reference::statusLayout);
  return 0;
}
