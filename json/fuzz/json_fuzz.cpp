// libFuzzer target: the JSON reader with both writers.
//
// For any body:
// - printJson never crashes; a body the reader rejects comes out unchanged
//   with one newline after it;
// - a body the reader accepts comes out exactly as a plain model writer in
//   this file lays out the value read (sorted keys, the last repeat of a key,
//   integers with the digits they were sent with, the escaping rules), and
//   that output reads back to the same value (and so prints as itself);
// - the body-order reader agrees with parseJson once its objects are sorted;
// - the compact request writer, fed with texts and lists taken from the body
//   (as a value and as raw bytes), writes exactly what the model writes, and
//   its output reads back to the same texts with invalid bytes as U+FFFD;
// - a string long enough to be written in slices is written as a short one
//   would be, wherever the slice boundary falls in it; an object large
//   enough to be sorted without key prefixes is written as a small one.
// The model's UTF-8 decoding comes from the text layer, not from the
// JSON code under test.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json/json_dom.h"
#include "json/json_number.h"
#include "text/unicode.h"

namespace {

using viravi::json::JsonValue;
using Kind = JsonValue::Kind;

[[noreturn]] void fail(const char* what, std::string_view body, std::string_view detail = {}) {
  std::fprintf(stderr, "json_fuzz: %s\nbody (%zu bytes): %.*s\ndetail: %.*s\n", what, body.size(),
               static_cast<int>(std::min<std::size_t>(body.size(), 2000)), body.data(),
               static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

std::string printed(std::string_view body) {
  std::ostringstream out;
  viravi::json::printJson(body, out);
  return out.str();
}

// Same value: same kinds and texts, members in the same order; a number that
// was a plain integer keeps its digits, any other number its double (sign of
// zero included).
bool sameValue(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::Number) {
    if (viravi::json::isPlainInteger(a.text) && a.text != b.text) return false;
    return a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
  }
  if (a.text != b.text || a.elements.size() != b.elements.size() ||
      a.members.size() != b.members.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    if (!sameValue(a.elements[i], b.elements[i])) return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].first != b.members[i].first) return false;
    if (!sameValue(a.members[i].second, b.members[i].second)) return false;
  }
  return true;
}

// One code point as the writers must show it inside quotes.
void appendModelEscaped(char32_t rune, std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (rune) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '<':
      out += "\\u003c";
      return;
    case '>':
      out += "\\u003e";
      return;
    case '&':
      out += "\\u0026";
      return;
    case 0x2028:
      out += "\\u2028";
      return;
    case 0x2029:
      out += "\\u2029";
      return;
    default:
      break;
  }
  if (rune < 0x20) {
    out += "\\u00";
    out += kHex[rune >> 4];
    out += kHex[rune & 0xF];
    return;
  }
  out += bytes;
}

// A text in quotes; each byte that is not part of valid UTF-8 becomes
// `invalid` (the pretty writer never meets one: the reader already replaced
// them).
void appendModelString(std::string_view text, std::string_view invalid, std::string& out) {
  out += '"';
  while (!text.empty()) {
    const viravi::text::unicode::Decoded d = viravi::text::unicode::decode(text);
    if (d.width == 1 && d.rune == viravi::text::unicode::kReplacement) {
      out += invalid;
    } else {
      appendModelEscaped(d.rune, text.substr(0, d.width), out);
    }
    text.remove_prefix(d.width);
  }
  out += '"';
}

void appendIndent(std::size_t depth, std::string& out) {
  out.append(2 * depth, ' ');
}

void appendModelPretty(const JsonValue& value, std::size_t depth, std::string& out) {
  switch (value.kind) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::False:
      out += "false";
      return;
    case Kind::True:
      out += "true";
      return;
    case Kind::Number:
      if (viravi::json::isPlainInteger(value.text)) {
        out += value.text;
      } else {
        viravi::json::appendJsonNumber(value.number, out);
      }
      return;
    case Kind::String:
      appendModelString(value.text, "\xEF\xBF\xBD", out);
      return;
    case Kind::Array:
      if (value.elements.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < value.elements.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        appendIndent(depth + 1, out);
        appendModelPretty(value.elements[i], depth + 1, out);
      }
      out += '\n';
      appendIndent(depth, out);
      out += ']';
      return;
    case Kind::Object:
      if (value.members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        appendIndent(depth + 1, out);
        appendModelString(value.members[i].first, "\xEF\xBF\xBD", out);
        out += ": ";
        appendModelPretty(value.members[i].second, depth + 1, out);
      }
      out += '\n';
      appendIndent(depth, out);
      out += '}';
      return;
  }
}

// Numbers other than plain integers are rewritten from their double: the
// text must read back as that double and use the notation its size calls for.
void checkNumbers(const JsonValue& value, std::string_view body) {
  if (value.kind == Kind::Number && !viravi::json::isPlainInteger(value.text)) {
    std::string text;
    viravi::json::appendJsonNumber(value.number, text);
    const auto reread = viravi::json::readNumber(text);
    if (!reread || *reread != value.number || std::signbit(*reread) != std::signbit(value.number))
      fail("a number does not read back as its double", body, text);
    const double magnitude = std::fabs(value.number);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    if (plain != (text.find('e') == std::string::npos))
      fail("a number is written in the wrong notation", body, text);
  }
  for (const JsonValue& element : value.elements) checkNumbers(element, body);
  for (const auto& member : value.members) checkNumbers(member.second, body);
}

// Compact model of a request body: sorted keys, no white space, invalid
// bytes as the escape \ufffd.
std::string modelPayload(const viravi::json::Payload& payload) {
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
JsonValue expectedPayloadValue(const viravi::json::Payload& payload) {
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

void checkPayload(const viravi::json::Payload& payload, std::string_view body) {
  const std::string encoded = viravi::json::encodePayload(payload);
  const std::string model = modelPayload(payload);
  if (encoded != model) fail("the compact writer differs from the model", body, encoded);
  JsonValue reread;
  if (!viravi::json::parseJson(encoded, reread))
    fail("a request body does not read", body, encoded);
  if (!sameValue(reread, expectedPayloadValue(payload)))
    fail("a request body reads back to another value", body, encoded);
}

// A request body built from the value read, when it is an object of texts and
// lists of texts.
void checkPayloadFromValue(const JsonValue& value, std::string_view body) {
  if (value.kind != Kind::Object) return;
  viravi::json::Payload payload;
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
  viravi::json::Payload payload;
  for (int n = provider.ConsumeIntegralInRange(0, 6); n > 0; --n) {
    std::string key = provider.ConsumeRandomLengthString(32);
    if (provider.ConsumeBool()) {
      payload[std::move(key)] = provider.ConsumeRandomLengthString(64);
      continue;
    }
    std::vector<std::string> items(provider.ConsumeIntegralInRange(0, 4));
    for (std::string& item : items) item = provider.ConsumeRandomLengthString(32);
    payload[std::move(key)] = std::move(items);
  }
  checkPayload(payload, body);
}

void checkAccepted(std::string_view body, const JsonValue& value) {
  std::string model;
  appendModelPretty(value, 0, model);
  model += '\n';
  const std::string out = printed(body);
  if (out != model) fail("printJson differs from the model", body, out);
  checkNumbers(value, body);

  JsonValue reread;
  if (!viravi::json::parseJson(out, reread)) fail("the pretty output does not read", body, out);
  // With the output equal to the model's, reading back to the same value
  // also means that the output prints as itself.
  if (!sameValue(value, reread)) fail("the pretty output reads back to another value", body, out);

  JsonValue inBodyOrder;
  if (!viravi::json::parseJsonInBodyOrder(body, inBodyOrder))
    fail("the body-order reader rejects what parseJson accepts", body);
  viravi::json::sortObjects(inBodyOrder);
  if (!sameValue(value, inBodyOrder)) fail("the body-order reader reads another value", body);

  checkPayloadFromValue(value, body);
}

// A string value whose content is padded in front so that the writer's slice
// boundary falls at a byte chosen by the input; it must come out as the model
// writes it.
void checkLongString(std::string_view body) {
  constexpr std::size_t kSlice = 1 << 15;  // the writer's slice of string input
  const std::size_t content = body.size() - 2;
  if (content == 0) return;
  const std::size_t at = body.size() * 131 % content;
  std::string padded = "\"";
  padded.append(kSlice - at, 'a');
  padded.append(body.substr(1));
  JsonValue value;
  if (!viravi::json::parseJson(padded, value)) fail("a padded string no longer reads", body);
  std::string model;
  appendModelPretty(value, 0, model);
  model += '\n';
  if (printed(padded) != model) fail("a long string is written differently", body);
}

// Objects of more than a few thousand members are sorted another way. The
// members of an object body, repeated and padded with numbered members
// (some keys escaped), make one that large; the last repeat of each key
// must win there too.
void checkLargeObject(std::string_view body) {
  constexpr int kFillers = 4200;
  const std::size_t open = body.find('{');
  const std::size_t close = body.rfind('}');
  std::string big = "{";
  const std::string_view members = body.substr(open + 1, close - open - 1);
  for (int i = 0; i < kFillers; ++i) {
    if (i % 1000 == 0) big.append(members).append(",");
    big.append(i % 3 == 0 ? "\"\\u0066" : "\"f").append(std::to_string(i * 7919 % kFillers));
    big.append("\":").append(std::to_string(i)).append(",");
  }
  big.append(members).append("}");
  JsonValue value;
  if (!viravi::json::parseJson(big, value))
    fail("a large object built from an object does not read", body);
  std::string model;
  appendModelPretty(value, 0, model);
  model += '\n';
  if (printed(big) != model) fail("a large object is written differently", body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  if (viravi::json::parseJson(body, value)) {
    checkAccepted(body, value);
    if (value.kind == Kind::String && body.front() == '"' && body.back() == '"')
      checkLongString(body);
    if (value.kind == Kind::Object && !value.members.empty() && size % 8 == 0)
      checkLargeObject(body);
  } else {
    if (printed(body) != std::string(body) + "\n")
      fail("a rejected body is not shown as it came", body);
    JsonValue inBodyOrder;
    (void)viravi::json::parseJsonInBodyOrder(body, inBodyOrder);
  }
  checkPayloadFromBytes(body);
  return 0;
}
