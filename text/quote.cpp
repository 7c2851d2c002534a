/*
 * Turns arbitrary bytes into quoted text for messages. quote walks its text one decoded code point
 * at a time, while quoteRune takes a single one; both hand it to appendEscaped, so a character is
 * escaped by the same rules in either form. quoteListSharp asks canBackquote about each item and
 * falls back on quote when the item cannot stand raw.
 */
#include "text/quote.h"

#include "text/unicode.h"

namespace viravi::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, char32_t value, int digits) {
  // Starts at the highest digit, so short values keep their leading zeros: 7 with two digits gives
  // "07".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

/// Appends one code point inside `quoteChar` quotes, escaped where it must be.
void appendEscaped(std::string& out, char32_t r, char quoteChar) {
  // Must come before the isPrint test, because quotes and backslashes are printable and would pass
  // unescaped. Only the quote in use is escaped: a double quote inside single quotes stays bare.
  if (r == static_cast<char32_t>(quoteChar) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (unicode::isPrint(r)) {
    unicode::appendUtf8(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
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
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    out += "\\u";
    appendHex(out, unicode::kReplacement, 4);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const unicode::Decoded d = unicode::decode(text);
    // The width tells a broken byte from a real U+FFFD in the text, which takes three bytes and
    // goes through appendEscaped.
    if (d.width == 1 && d.rune == unicode::kReplacement) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
    } else {
      appendEscaped(out, d.rune, '"');
    }
    text.remove_prefix(d.width);
  }
  out += '"';
  return out;
}

std::string quoteRune(char32_t rune) {
  std::string out = "'";
  appendEscaped(out, rune, '\'');
  out += '\'';
  return out;
}

std::string quoteByte(char byte) {
  // Without the cast, a signed char such as 0xC3 would be negative and turn into a huge code
  // point.
  return quoteRune(static_cast<unsigned char>(byte));
}

bool canBackquote(std::string_view text) {
  while (!text.empty()) {
    const unicode::Decoded d = unicode::decode(text);
    text.remove_prefix(d.width);
    // Beyond ASCII only U+FEFF is refused; a non-printable character such as U+200B may stand raw
    // here, though quote escapes it.
    if (d.width > 1) {
      if (d.rune == 0xFEFF) return false;
      continue;
    }
    if (d.rune == unicode::kReplacement) return false;
    if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
  }
  return true;
}

std::string quoteListSharp(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    if (canBackquote(items[i])) {
      out += '`';
      out += items[i];
      out += '`';
    } else {
      out += quote(items[i]);
    }
  }
  out += ']';
  return out;
}

}  // namespace viravi::text
