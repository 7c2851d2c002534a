/*
 * Copies text byte by byte, percent-encoding those a predicate picks; the three public functions
 * differ in that predicate and in whether they return a new string or append.
 */
#include "http/escape.h"

namespace viravi::http {
namespace {

// Explicit ASCII ranges keep the answer independent of the locale, unlike std::isalnum.
bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isOneOf(unsigned char c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

/// Appends text with each byte for which escaped(byte) holds written as "%XX".
template <class Escaped>
void appendEscaped(std::string& out, std::string_view text, Escaped escaped) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Where char is signed, 0xC3 would be negative and its shift would index before kHex;
    // unsigned, it gives "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (!escaped(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

template <class Escaped>
std::string escaped(std::string_view text, Escaped escapes) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, escapes);
  return out;
}

}  // namespace

std::string pathSegmentEscape(std::string_view segment) {
  // "%" is not kept, so escaping twice changes the result: "%41" becomes "%2541".
  return escaped(segment,
                 [](unsigned char c) { return !isAlnum(c) && !isOneOf(c, "-._~!$&'()*+,;=:"); });
}

std::string queryEscape(std::string_view value) {
  return escaped(value, [](unsigned char c) { return !isAlnum(c) && !isOneOf(c, "-._~"); });
}

void appendWireEscaped(std::string& out, std::string_view text) {
  appendEscaped(out, text, [](unsigned char c) {
    return c >= 0x80 || c <= 0x20 || c == 0x7F || isOneOf(c, "\"<>\\^`{|}");
  });
}

}  // namespace viravi::http
