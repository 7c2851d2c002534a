#include "nodeapi/payload.h"

#include "json/json_text.h"

namespace viravi::nodeapi {
namespace {

void appendQuoted(std::string_view text, std::string& out) {
  out.push_back('"');
  json::appendEscapedText(text, json::InvalidByte::EscapedReplacement, out);
  out.push_back('"');
}

}  // namespace

std::string encodePayload(const Payload& payload) {
  std::string out = "{";
  // std::map orders std::string keys by char_traits, which compares bytes as
  // unsigned values: exactly the byte order the body needs.
  for (const auto& [key, value] : payload) {
    if (out.size() > 1) out.push_back(',');
    appendQuoted(key, out);
    out.push_back(':');
    if (const auto* text = std::get_if<std::string>(&value)) {
      appendQuoted(*text, out);
      continue;
    }
    out.push_back('[');
    const auto& items = std::get<std::vector<std::string>>(value);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out.push_back(',');
      appendQuoted(items[i], out);
    }
    out.push_back(']');
  }
  out.push_back('}');
  return out;
}

}  // namespace viravi::nodeapi
