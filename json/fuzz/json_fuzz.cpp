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
// - the inline form of a body that reads leniently is what the tree's model
//   writes for the value read in body order, its objects sorted;
// - a string long enough to be written in slices is written as a short one
//   would be, wherever the slice boundary falls in it; an object large
//   enough to be sorted without key prefixes is written as a small one.
// The models (tree/json_model.h and the pretty one in this file) take their
// UTF-8 decoding from the text layer, not from the JSON code under test.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/string_writer.h"
#include "json/inline_value.h"
#include "json/json.h"
#include "json/json_number.h"
#include "json/json_walk.h"
#include "json/tree/json_model.h"
#include "json/tree/json_value.h"

namespace {

using viravi::json::tree::JsonValue;
using Kind = JsonValue::Kind;
using viravi::json::tree::appendModelString;
using viravi::json::tree::sameValue;

[[noreturn]] void fail(const char* what, std::string_view body, std::string_view detail = {}) {
  std::fprintf(stderr, "json_fuzz: %s\nbody (%zu bytes): %.*s\ndetail: %.*s\n", what, body.size(),
               static_cast<int>(std::min<std::size_t>(body.size(), 2000)), body.data(),
               static_cast<int>(std::min<std::size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

std::string printed(std::string_view body) {
  viravi::io::StringWriter out;
  viravi::json::printJson(body, out);
  return out.str();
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

void checkAccepted(std::string_view body, const JsonValue& value) {
  std::string model;
  appendModelPretty(value, 0, model);
  model += '\n';
  const std::string out = printed(body);
  if (out != model) fail("printJson differs from the model", body, out);
  checkNumbers(value, body);

  JsonValue reread;
  if (!viravi::json::tree::parseJson(out, reread))
    fail("the pretty output does not read", body, out);
  // With the output equal to the model's, reading back to the same value
  // also means that the output prints as itself.
  if (!sameValue(value, reread)) fail("the pretty output reads back to another value", body, out);

  JsonValue inBodyOrder;
  if (!viravi::json::tree::parseJsonInBodyOrder(body, inBodyOrder))
    fail("the body-order reader rejects what parseJson accepts", body);
  viravi::json::tree::sortObjects(inBodyOrder);
  if (!sameValue(value, inBodyOrder)) fail("the body-order reader reads another value", body);
}

// The inline form of a body that reads leniently, against the model's form
// of the value read in body order (numbers beyond a double's range as null),
// its objects sorted.
void checkInline(std::string_view body) {
  if (!viravi::json::readsLeniently(body)) return;
  JsonValue value;
  if (!viravi::json::tree::parseJsonInBodyOrder(body, value))
    fail("the body-order reader rejects what reads leniently", body);
  viravi::json::tree::sortObjects(value);
  const std::string shown = viravi::json::inlineText(body, viravi::json::JsonWalk(body).top());
  if (shown != viravi::json::tree::modelInline(&value))
    fail("the inline form differs from the model", body, shown);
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
  if (!viravi::json::tree::parseJson(padded, value)) fail("a padded string no longer reads", body);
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
  if (!viravi::json::tree::parseJson(big, value))
    fail("a large object built from an object does not read", body);
  std::string model;
  appendModelPretty(value, 0, model);
  model += '\n';
  if (printed(big) != model) fail("a large object is written differently", body);
  checkInline(big);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  if (viravi::json::tree::parseJson(body, value)) {
    checkAccepted(body, value);
    if (value.kind == Kind::String && body.front() == '"' && body.back() == '"')
      checkLongString(body);
    if (value.kind == Kind::Object && !value.members.empty() && size % 8 == 0)
      checkLargeObject(body);
  } else {
    if (printed(body) != std::string(body) + "\n")
      fail("a rejected body is not shown as it came", body);
  }
  checkInline(body);
  return 0;
}
