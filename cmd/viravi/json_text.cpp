/*
 * Converts JSON string content between its raw, decoded and escaped forms, and checks UTF-8 along
 * the way. The string functions share one shape: copy the longest run of ordinary bytes at once,
 * then deal with the single escape or multi-byte sequence that stopped the run. Escapes go through
 * decodeEscape and bytes from 0x80 up through utf8SequenceLength, so both rules live in one place.
 * Results are appended to the caller's string and never clear it.
 */
#include "json_text.h"

#include <algorithm>
#include <array>

namespace viravi::json {
namespace {

// The UTF-8 bytes of U+FFFD, written wherever a byte is not part of valid UTF-8.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Bytes that a written JSON string cannot simply copy: the quote, the
// backslash, control bytes, the three HTML-sensitive characters, and every
// byte of a multi-byte sequence (which must be checked for validity and for
// U+2028 / U+2029).
constexpr std::array<bool, 256> makeSpecialBytes() {
  std::array<bool, 256> table{};
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    table[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  }
  return table;
}
constexpr std::array<bool, 256> kSpecialBytes = makeSpecialBytes();

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Expects a hex digit that was checked earlier: whatever is not 0-9 or a-f is computed as if it
// were A-F.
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

// Reads up to three bytes without a bounds check, so callers first make sure that a valid sequence
// of length 3 starts at p.
bool isLineSeparator(const unsigned char* p) {
  return p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
}

}  // namespace

// Returns the length of the valid multi-byte sequence at p, or 0 if there is none. ASCII also
// gives 0, so callers handle bytes below 0x80 themselves. p must be before end, because the lead
// byte is read before any length test.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  const std::size_t available = static_cast<std::size_t>(end - p);
  // Bounds of the second byte narrow for E0, ED, F0 and F4 so that overlong
  // forms, surrogates and code points above U+10FFFF are all rejected.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms, so the
  // two-byte leads start at C2.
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
  // The length test must come first, as it keeps p[1] and the loop below inside the buffer when a
  // sequence is cut off at the end.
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

// Spreads the code point over one to four bytes, six bits per continuation byte: U+20AC becomes E2
// 82 AC. Surrogates are not rejected here; decodeEscape has already replaced them.
void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the escape whose backslash is at raw[i]; the returned length counts that backslash. The
// escape must be complete and well formed, since neither the letter nor the first four hex digits
// are bounds-checked.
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

// Treats all of raw as content and does not stop at a quote, so the enclosing quotes must already
// be stripped.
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
      // Skipping just one byte lets the next be judged afresh: E2 41 yields a replacement
      // character followed by "A", not a lost letter.
      ++i;
    } else {
      out.append(raw.data() + i, length);
      i += length;
    }
  }
}

void appendEscapedCodePoint(char32_t cp, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (cp) {
    case '"':
      out.append("\\\"");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\b':
      out.append("\\b");
      return;
    case '\f':
      out.append("\\f");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '<':
      out.append("\\u003c");
      return;
    case '>':
      out.append("\\u003e");
      return;
    case '&':
      out.append("\\u0026");
      return;
    case 0x2028:
      out.append("\\u2028");
      return;
    case 0x2029:
      out.append("\\u2029");
      return;
    default:
      break;
  }
  if (cp < 0x20) {
    out.append("\\u00");
    out.push_back(kHex[cp >> 4]);
    out.push_back(kHex[cp & 0xF]);
    return;
  }
  appendUtf8(cp, out);
}

// Here text is plain, not JSON source: a backslash is an ordinary character and gets escaped
// itself. The invalid argument chooses whether a bad byte becomes the six-character escape or the
// raw UTF-8 of U+FFFD.
void appendEscapedText(std::string_view text, InvalidByte invalid, std::string& out) {
  const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = data + text.size();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && !kSpecialBytes[data[j]]) ++j;
    out.append(text.data() + i, j - i);
    i = j;
    if (i == text.size()) break;
    if (data[i] < 0x80) {
      appendEscapedCodePoint(data[i], out);
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(data + i, end);
    if (length == 0) {
      out.append(invalid == InvalidByte::EscapedReplacement ? std::string_view("\\ufffd")
                                                            : kReplacementUtf8);
      ++i;
    } else if (length == 3 && isLineSeparator(data + i)) {
      appendEscapedCodePoint(data[i + 2] == 0xA8 ? 0x2028 : 0x2029, out);
      i += 3;
    } else {
      out.append(text.data() + i, length);
      i += length;
    }
  }
}

// Rewrites string content up to its closing quote, or until about budget bytes are appended, and
// returns the offset reached. That offset never splits an escape or a UTF-8 sequence, so the
// caller can flush and resume from it; a quote at that offset means the string is finished. The
// budget must be above zero, or plain text would make no progress.
std::size_t appendReescapedString(std::string_view raw, std::size_t budget, std::string& out) {
  const auto* const data = reinterpret_cast<const unsigned char*>(raw.data());
  const auto* const end = data + raw.size();
  const std::size_t startSize = out.size();
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t limit = std::min(raw.size(), i + budget);
    std::size_t j = i;
    while (j < limit && !kSpecialBytes[data[j]]) ++j;
    out.append(raw.data() + i, j - i);
    i = j;
    // The run may have ended at the limit rather than at a special byte, so the byte is tested
    // again.
    if (i < raw.size() && kSpecialBytes[data[i]]) {
      // This can only be the closing quote, because an escaped one is consumed together with its
      // backslash below.
      if (data[i] == '"') return i;
      if (data[i] == '\\') {
        const DecodedEscape escape = decodeEscape(raw, i);
        appendEscapedCodePoint(escape.codePoint, out);
        i += escape.length;
      } else if (data[i] < 0x80) {
        appendEscapedCodePoint(data[i], out);
        ++i;
      } else {
        const std::size_t length = utf8SequenceLength(data + i, end);
        if (length == 0) {
          out.append(kReplacementUtf8);
          ++i;
        } else if (length == 3 && isLineSeparator(data + i)) {
          appendEscapedCodePoint(data[i + 2] == 0xA8 ? 0x2028 : 0x2029, out);
          i += 3;
        } else {
          out.append(raw.data() + i, length);
          i += length;
        }
      }
    }
    // Checked only after a whole run and token, so one call can overshoot: up to budget - 1 bytes
    // from before, a run of budget bytes and a six-byte escape.
    if (out.size() - startSize >= budget) return i;
  }
  return raw.size();
}

}  // namespace viravi::json
