// Value-building entry points beyond parseJson, for code that needs the
// members of an object in body order (lenient record decoding matches keys
// without regard to letter case and must know which spelling came last).
#pragma once

#include <string_view>

#include "json/json.h"

namespace viravi::json {

/// Reads body like parseJson but keeps every object's members in body
/// order, repeated keys included, and reads a number beyond a double's range
/// as null rather than failing: a record takes what it can from such a body.
bool parseJsonInBodyOrder(std::string_view body, JsonValue& out);

/// Sorts the members of every object in value by key, keeping only the last
/// member of each repeated key: the form parseJson returns.
void sortObjects(JsonValue& value);

}  // namespace viravi::json
