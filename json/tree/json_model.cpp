// The inline form over the generic tree: one pass over the value with an
// explicit stack, as a value may nest 10000 levels deep.
#include "json/tree/json_model.h"

#include <utility>
#include <vector>

namespace viravi::json::tree {
namespace {

using Kind = JsonValue::Kind;

// Writes a scalar whole; for a container writes its opening and returns true.
bool writeOpening(const JsonValue& value, std::string& out) {
  switch (value.kind) {
    case Kind::Null:
      out.append("<nil>");
      return false;
    case Kind::False:
      out.append("false");
      return false;
    case Kind::True:
      out.append("true");
      return false;
    case Kind::Number:
      appendVerbNumber(value.number, out);
      return false;
    case Kind::String:
      out.append(value.text);
      return false;
    case Kind::Object:
      out.append("map[");
      return true;
    case Kind::Array:
      out.push_back('[');
      return true;
  }
  return false;
}

std::size_t childCount(const JsonValue& container) {
  return container.kind == Kind::Object ? container.members.size() : container.elements.size();
}

}  // namespace

std::string modelInline(const JsonValue* value) {
  if (!value) return "<nil>";
  std::string out;
  // Open containers and the index of the child to write next.
  std::vector<std::pair<const JsonValue*, std::size_t>> open;
  const JsonValue* next = value;
  while (next) {
    if (writeOpening(*next, out)) open.emplace_back(next, 0);
    next = nullptr;
    while (!open.empty() && !next) {
      auto& [container, index] = open.back();
      if (index == childCount(*container)) {
        out.push_back(']');
        open.pop_back();
        continue;
      }
      if (index > 0) out.push_back(' ');
      if (container->kind == Kind::Object) {
        const auto& [key, member] = container->members[index];
        out.append(key);
        out.push_back(':');
        next = &member;
      } else {
        next = &container->elements[index];
      }
      ++index;
    }
  }
  return out;
}

}  // namespace viravi::json::tree
