// What the JSON writers must write, modelled plainly over the generic tree
// for the tests, fuzz targets and references that check them: value
// equality, the quoted form of a text and the inline form of a value. Its
// UTF-8 decoding comes from the text layer, not from the JSON code under
// test.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_number.h"
#include "json/tree/json_value.h"
#include "text/unicode.h"

namespace viravi::json::tree {

using Kind = JsonValue::Kind;

// Same value: same kinds and texts, members in the same order; a number that
// was a plain integer keeps its digits, any other number its double (sign of
// zero included).
inline bool sameValue(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::Number) {
    if (isPlainInteger(a.text) && a.text != b.text) return false;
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
inline void appendModelEscaped(char32_t rune, std::string_view bytes, std::string& out) {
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
inline void appendModelString(std::string_view text, std::string_view invalid, std::string& out) {
  out += '"';
  while (!text.empty()) {
    const ::viravi::text::unicode::Decoded d = ::viravi::text::unicode::decode(text);
    if (d.width == 1 && d.rune == ::viravi::text::unicode::kReplacement) {
      out += invalid;
    } else {
      appendModelEscaped(d.rune, text.substr(0, d.width), out);
    }
    text.remove_prefix(d.width);
  }
  out += '"';
}

/// The inline form of a value (what inline_value.h writes from a body):
/// numbers as appendVerbNumber writes them, texts as they are, true and
/// false, null as "<nil>", arrays as [a b ...], objects as map[k:v ...] in
/// the order of their members; nullptr as "<nil>".
std::string modelInline(const JsonValue* value);

}  // namespace viravi::json::tree
