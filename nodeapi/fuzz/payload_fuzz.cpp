// libFuzzer target: the node's request body writer.
//
// For any input, read once as JSON (an object of texts and lists of texts)
// and once as raw bytes cut into keys, texts and lists: encodePayload writes
// exactly what a plain model writes (sorted keys, no white space, the
// escaping rules, invalid bytes as the escape \ufffd), and its output reads
// back to the same texts with invalid bytes as U+FFFD, the later of two keys
// that become the same text winning. The model's string writer and its UTF-8
// decoding are the JSON layer's models (json/tree/json_model.h), not the code
// under test.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/tree/json_model.h"
#include "json/tree/json_value.h"
#include "nodeapi/payload.h"
#include "text/unicode.h"

namespace {

using viravi::json::tree::JsonValue;
using viravi::nodeapi::Payload;
using Kind = JsonValue::Kind;
using viravi::json::tree::appendModelString;
using viravi::json::tree::sameValue;

[[noreturn]] void fail(const char* what, std::string_view body, std::string_view detail = {}) {
  std::fprintf(stderr, "payload_fuzz: %s\nbody (%zu bytes): %.*s\ndetail: %.*s\n", what,
               body.size(), static_cast<int>(std::min<std::size_t>(body.size(), 2000)), body.data(),
               static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

// Compact model of a request body: sorted keys, no white space, invalid
// bytes as the escape \ufffd.
std::string modelPayload(const Payload& payload) {
  std::string out = "{";
  for (const auto& [key, value] : payload) {
    if (out.size() > 1) out += ',';
    appendModelString(key, "\\ufffd", out);
    out += ':';
    if (const auto* text = std::get_if<std::string>(&value)) {
      appendModelString(*text, "\\ufffd", out);
      continue;
    }
    out += '[';
    const auto& items = std::get<std::vector<std::string>>(value);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ',';
      appendModelString(items[i], "\\ufffd", out);
    }
    out += ']';
  }
  return out + "}";
}

std::string withReplacements(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const viravi::text::unicode::Decoded d = viravi::text::unicode::decode(text);
    viravi::text::unicode::appendUtf8(out, d.rune);
    text.remove_prefix(d.width);
  }
  return out;
}

// What a request body must read back as: texts with invalid bytes replaced,
// and where two keys become the same text, the later one in byte order wins.
JsonValue expectedPayloadValue(const Payload& payload) {
  std::map<std::string, JsonValue> members;
  for (const auto& [key, value] : payload) {
    JsonValue v;
    if (const auto* text = std::get_if<std::string>(&value)) {
      v.kind = Kind::String;
      v.text = withReplacements(*text);
    } else {
      v.kind = Kind::Array;
      for (const std::string& item : std::get<std::vector<std::string>>(value)) {
        JsonValue element;
        element.kind = Kind::String;
        element.text = withReplacements(item);
        v.elements.push_back(std::move(element));
      }
    }
    members[withReplacements(key)] = std::move(v);
  }
  JsonValue object;
  object.kind = Kind::Object;
  for (auto& member : members) object.members.emplace_back(member.first, std::move(member.second));
  return object;
}

void checkPayload(const Payload& payload, std::string_view body) {
  const std::string encoded = viravi::nodeapi::encodePayload(payload);
  const std::string model = modelPayload(payload);
  if (encoded != model) fail("the compact writer differs from the model", body, encoded);
  JsonValue reread;
  if (!viravi::json::tree::parseJson(encoded, reread))
    fail("a request body does not read", body, encoded);
  if (!sameValue(reread, expectedPayloadValue(payload)))
    fail("a request body reads back to another value", body, encoded);
}

// A request body built from the value read, when it is an object of texts and
// lists of texts.
void checkPayloadFromValue(const JsonValue& value, std::string_view body) {
  if (value.kind != Kind::Object) return;
  Payload payload;
  for (const auto& [key, member] : value.members) {
    if (member.kind == Kind::String) {
      payload[key] = member.text;
      continue;
    }
    if (member.kind != Kind::Array) return;
    std::vector<std::string> items;
    for (const JsonValue& element : member.elements) {
      if (element.kind != Kind::String) return;
      items.push_back(element.text);
    }
    payload[key] = std::move(items);
  }
  checkPayload(payload, body);
}

// A request body whose keys and texts are raw bytes of the input.
void checkPayloadFromBytes(std::string_view body) {
  FuzzedDataProvider provider(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  Payload payload;
  for (int n = provider.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    std::string key = provider.ConsumeRandomLengthString(32);
    if (provider.ConsumeBool()) {
      payload[std::move(key)] = provider.ConsumeRandomLengthString(64);
      continue;
    }
    std::vector<std::string> items(provider.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (std::string& item : items) item = provider.ConsumeRandomLengthString(32);
    payload[std::move(key)] = std::move(items);
  }
  checkPayload(payload, body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  if (viravi::json::tree::parseJson(body, value)) checkPayloadFromValue(value, body);
  checkPayloadFromBytes(body);
  return 0;
}
