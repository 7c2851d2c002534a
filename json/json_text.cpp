/*
 * Turns the bytes of JSON strings into plain UTF-8, and plain or already escaped text into the
 * inside of a written JSON string. A backslash goes through decodeEscape and a byte of 0x80 or
 * above through characterLength; both report how many input bytes they cover, and the loops step
 * by that. The two text writers let copyCopyableBytes move ordinary runs and then deal with the
 * one character it stopped at. They write through bare pointers without checking for room, so the
 * worst case must be reserved beforehand, as appendEscapedText does.
 */
#include "json/json_text.h"

#include <algorithm>
#include <cstring>

#include "json/json_scan.h"
#include "text/unicode.h"

namespace viravi::json {
namespace {

// The UTF-8 bytes of U+FFFD, written wherever a byte is not part of valid UTF-8.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

/// Length (2 to 4) of the valid UTF-8 character that starts at p, a byte of
/// 0x80 or above, or 0 when none starts there. Reads no byte at or past end.
std::size_t characterLength(const char* p, const char* end) {
  const std::size_t width =
      text::unicode::decode(std::string_view(p, static_cast<std::size_t>(end - p))).width;
  // No valid character starting at 0x80 or above is one byte wide, so width 1 can only mean an
  // invalid byte.
  return width == 1 ? 0 : width;
}

// Needs a hex digit: whatever is not 0-9 or a-f is computed as if it were A-F.
char32_t hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<char32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char32_t>(c - 'a' + 10);
  return static_cast<char32_t>(c - 'A' + 10);
}

// Needs four hex digits from raw[at] on. The most significant comes first: "00e9" runs through 0,
// 0, 14 and 233.
char32_t readHex4(std::string_view raw, std::size_t at) {
  char32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = value * 16 + hexValue(raw[at + k]);
  return value;
}

// Callers check for a length of 3 first, so that p[1] and p[2] exist.
bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

}  // namespace

// Checks no bounds except before looking for a second surrogate; it relies on the reader having
// refused cut-off or unknown escapes.
DecodedEscape decodeEscape(std::string_view raw, std::size_t i) {
  switch (raw[i + 1]) {
    case 'b':
      return {'\b', 2};
    case 'f':
      return {'\f', 2};
    case 'n':
      return {'\n', 2};
    case 'r':
      return {'\r', 2};
    case 't':
      return {'\t', 2};
    case 'u':
      break;
    default:
      return {static_cast<unsigned char>(raw[i + 1]), 2};  // " \ /
  }
  const char32_t unit = readHex4(raw, i + 2);
  // Outside the surrogate range the unit is the code point itself.
  if (unit < 0xD800 || unit > 0xDFFF) return {unit, 6};
  // A high surrogate pairs only with a low surrogate escaped right after it;
  // anything else leaves it alone, and the following escape is decoded on
  // its own.
  if (unit <= 0xDBFF && i + 12 <= raw.size() && raw[i + 6] == '\\' && raw[i + 7] == 'u') {
    const char32_t next = readHex4(raw, i + 8);
    if (next >= 0xDC00 && next <= 0xDFFF) {
      return {0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 12};
    }
  }
  return {text::unicode::kReplacement, 6};
}

void appendDecodedString(std::string_view raw, std::string& out) {
  const auto* const data = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = i;
    while (j < raw.size() && data[j] < 0x80 && data[j] != '\\') ++j;
    out.append(raw.data() + i, j - i);
    i = j;
    if (i == raw.size()) break;
    if (data[i] == '\\') {
      const DecodedEscape escape = decodeEscape(raw, i);
      text::unicode::appendUtf8(out, escape.codePoint);
      i += escape.length;
      continue;
    }
    const std::size_t length = characterLength(raw.data() + i, raw.data() + raw.size());
    if (length == 0) {
      // Only this one byte is passed over, so the bytes FF 41 give U+FFFD and then "A".
      out.append(kReplacementUtf8);
      ++i;
    } else {
      out.append(raw.data() + i, length);
      i += length;
    }
  }
}

char* writeEscapedCodePoint(char32_t cp, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The view leaves out the literal's terminating zero, so exactly the visible characters are
  // copied.
  const auto put = [&out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
  };
  switch (cp) {
    case '"':
      return put("\\\"");
    case '\\':
      return put("\\\\");
    case '\b':
      return put("\\b");
    case '\f':
      return put("\\f");
    case '\n':
      return put("\\n");
    case '\r':
      return put("\\r");
    case '\t':
      return put("\\t");
    case '<':
      return put("\\u003c");
    case '>':
      return put("\\u003e");
    case '&':
      return put("\\u0026");
    case 0x2028:
      return put("\\u2028");
    case 0x2029:
      return put("\\u2029");
    default:
      break;
  }
  if (cp < 0x20) {
    out = put("\\u00");
    *out++ = kHex[cp >> 4];
    *out++ = kHex[cp & 0xF];
    return out;
  }
  return text::unicode::writeUtf8(out, cp);
}

char* writeEscapedText(std::string_view text, InvalidByte invalid, char* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // May store up to end - p bytes while advancing by fewer. That fits, because each byte
    // consumed uses at most six of the bytes reserved for it, leaving enough for the rest.
    copyCopyableBytes(p, end, out);
    if (p == end) break;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
    if (bytes[0] < 0x80) {
      out = writeEscapedCodePoint(bytes[0], out);
      ++p;
      continue;
    }
    const std::size_t length = characterLength(p, end);
    if (length == 0) {
      const std::string_view replacement =
          invalid == InvalidByte::EscapedReplacement ? "\\ufffd" : kReplacementUtf8;
      std::memcpy(out, replacement.data(), replacement.size());
      out += replacement.size();
      ++p;
    } else if (length == 3 && isLineSeparator(bytes)) {
      out = writeEscapedCodePoint(bytes[2] == 0xA8 ? 0x2028 : 0x2029, out);
      p += 3;
    } else {
      std::memcpy(out, p, length);
      out += length;
      p += length;
    }
  }
  return out;
}

void appendEscapedText(std::string_view text, InvalidByte invalid, std::string& out) {
  const std::size_t start = out.size();
  // Grows to the worst case first and trims afterwards. The resize may move the buffer, so text
  // must not be a view into out, and the write position is taken from out.data() only after it.
  out.resize(start + kMaxEscapedBytesPerByte * text.size());
  char* const end = writeEscapedText(text, invalid, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::size_t writeReescapedString(std::string_view raw, std::size_t maxInput, char*& out) {
  const char* const begin = raw.data();
  const char* const end = begin + raw.size();
  // No character starts at or after stop, but one that starts before it is consumed whole. The
  // result can therefore exceed maxInput: a surrogate pair starting at the last byte before stop
  // ends 11 bytes past it. With maxInput 0 nothing is consumed, so a caller that loops needs at
  // least 1.
  const char* const stop = begin + std::min(raw.size(), maxInput);
  const char* p = begin;
  char* o = out;
  while (p < stop) {
    copyCopyableBytes(p, stop, o);
    if (p == stop) break;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
    // An unescaped quote ends the string; it is neither consumed nor written.
    if (bytes[0] == '"') break;
    if (bytes[0] == '\\') {
      const DecodedEscape escape = decodeEscape(raw, static_cast<std::size_t>(p - begin));
      o = writeEscapedCodePoint(escape.codePoint, o);
      p += escape.length;
    } else if (bytes[0] < 0x80) {
      o = writeEscapedCodePoint(bytes[0], o);
      ++p;
    } else {
      // Checked against the end of raw, not the stop, so that a sequence
      // straddling the stop is still recognised as one.
      const std::size_t length = characterLength(p, end);
      if (length == 0) {
        std::memcpy(o, kReplacementUtf8.data(), kReplacementUtf8.size());
        o += kReplacementUtf8.size();
        ++p;
      } else if (length == 3 && isLineSeparator(bytes)) {
        o = writeEscapedCodePoint(bytes[2] == 0xA8 ? 0x2028 : 0x2029, o);
        p += 3;
      } else {
        std::memcpy(o, p, length);
        o += length;
        p += length;
      }
    }
  }
  out = o;
  return static_cast<std::size_t>(p - begin);
}

}  // namespace viravi::json
