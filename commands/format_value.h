// The "%v" rendering of generic values on the status DHT line.
#pragma once

#include <string>

#include "json/json.h"

namespace viravi::commands {

/// The "%v" rendering of a generic value used by the status DHT line;
/// nullptr prints "<nil>".
std::string formatValue(const json::JsonValue* value);

}  // namespace viravi::commands
