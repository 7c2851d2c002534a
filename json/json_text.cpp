#include "json/json_text.h"

#include <algorithm>
#include <cstring>

#include "json/json_scan.h"

namespace viravi::json {
namespace {

// The UTF-8 bytes of U+FFFD, written wherever a byte is not part of valid UTF-8.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char32_t readHex4(std::string_view raw, std::size_t at) {
  char32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = value * 16 + hexValue(raw[at + k]);
  return value;
}

bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

}  // namespace

std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  const std::size_t available = static_cast<std::size_t>(end - p);
  // Bounds of the second byte narrow for E0, ED, F0 and F4 so that overlong
  // forms, surrogates and code points above U+10FFFF are all rejected.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!isContinuation(p[k])) return 0;
  }
  return length;
}

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = utf8SequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

char* writeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void appendUtf8(char32_t cp, std::string& out) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(writeUtf8(cp, bytes) - bytes));
}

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
  return {kReplacementChar, 6};
}

void appendDecodedString(std::string_view raw, std::string& out) {
  const auto* const data = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* const end = data + raw.size();
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = i;
    while (j < raw.size() && data[j] < 0x80 && data[j] != '\\') ++j;
    out.append(raw.data() + i, j - i);
    i = j;
    if (i == raw.size()) break;
    if (data[i] == '\\') {
      const DecodedEscape escape = decodeEscape(raw, i);
      appendUtf8(escape.codePoint, out);
      i += escape.length;
      continue;
    }
    const std::size_t length = utf8SequenceLength(data + i, end);
    if (length == 0) {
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
  return writeUtf8(cp, out);
}

char* writeEscapedText(std::string_view text, InvalidByte invalid, char* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    copyCopyableBytes(p, end, out);
    if (p == end) break;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
    if (bytes[0] < 0x80) {
      out = writeEscapedCodePoint(bytes[0], out);
      ++p;
      continue;
    }
    const std::size_t length =
        utf8SequenceLength(bytes, reinterpret_cast<const unsigned char*>(end));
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
  out.resize(start + kMaxEscapedBytesPerByte * text.size());
  char* const end = writeEscapedText(text, invalid, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::size_t writeReescapedString(std::string_view raw, std::size_t maxInput, char*& out) {
  const char* const begin = raw.data();
  const char* const end = begin + raw.size();
  const char* const stop = begin + std::min(raw.size(), maxInput);
  const char* p = begin;
  char* o = out;
  while (p < stop) {
    copyCopyableBytes(p, stop, o);
    if (p == stop) break;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(p);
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
      const std::size_t length =
          utf8SequenceLength(bytes, reinterpret_cast<const unsigned char*>(end));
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
