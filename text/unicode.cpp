/*
 * Walks UTF-8 text one code point at a time and looks up character properties. The loops move on
 * by the width that decode returns, which is at least 1 for text that is not empty, so they end on
 * broken input too. Printability and lower case beyond ASCII come from range tables found by
 * binary search, which works only while the tables are sorted and their ranges do not overlap.
 */
#include "text/unicode.h"

#include <algorithm>
#include <iterator>

namespace viravi::text::unicode {
namespace {

// Both ends belong to the range.
struct PrintRange {
  char32_t lo, hi;
};
// Applies to lo, lo + stride and so on up to hi, each moved by delta. With lo 0x100, stride 2 and
// delta 1, 0x100 becomes 0x101 while 0x101 is left alone. The stride must not be zero, as
// lowerRune divides by it.
struct LowerRun {
  char32_t lo, hi;
  int stride, delta;
};

#include "text/unicode_tables.inc"

}  // namespace

bool isValidUtf8(std::string_view s) {
  while (!s.empty()) {
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      s.remove_prefix(1);
      continue;
    }
    const std::size_t width = decode(s).width;
    // ASCII was dealt with above, so width 1 can only mean an invalid byte; a real U+FFFD has
    // width 3.
    if (width == 1) return false;
    s.remove_prefix(width);
  }
  return true;
}

char* writeUtf8(char* out, char32_t r) {
  // Done before the length is chosen, so that a replaced value takes the three-byte branch. As an
  // example of that branch, U+4E2D splits into 4, 38 and 2D (hexadecimal) and is written as E4 B8
  // AD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    *out++ = static_cast<char>(r);
  } else if (r < 0x800) {
    *out++ = static_cast<char>(0xC0 | (r >> 6));
    *out++ = static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (r >> 12));
    *out++ = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (r & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (r >> 18));
    *out++ = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (r & 0x3F));
  }
  return out;
}

void appendUtf8(std::string& out, char32_t r) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(writeUtf8(bytes, r) - bytes));
}

std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(decode(s).width);
    ++n;
  }
  return n;
}

bool isPrint(char32_t r) {
  const auto* end = std::end(kPrintRanges);
  // Finds the first range that does not end below r, the only one that can hold it. The check of
  // lo then rejects a value in the gap before that range.
  const auto* it = std::lower_bound(std::begin(kPrintRanges), end, r,
                                    [](const PrintRange& p, char32_t v) { return p.hi < v; });
  return it != end && it->lo <= r;
}

bool isSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

namespace {

char32_t lowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  const auto* end = std::end(kLowerRuns);
  const auto* it = std::lower_bound(std::begin(kLowerRuns), end, r,
                                    [](const LowerRun& run, char32_t v) { return run.hi < v; });
  // The order matters: the end must be ruled out before the run is read, and r below lo before the
  // unsigned subtraction, which would wrap.
  if (it == end || r < it->lo || (r - it->lo) % static_cast<char32_t>(it->stride) != 0) return r;
  // Signed arithmetic, because delta can be negative: U+212A becomes 'k' by -8383.
  return static_cast<char32_t>(static_cast<long>(r) + it->delta);
}

}  // namespace

std::string toLower(std::string_view s) {
  std::string out;
  // Only a first guess: an invalid byte grows from one byte to the three of U+FFFD.
  out.reserve(s.size());
  while (!s.empty()) {
    const Decoded d = decode(s);
    if (d.rune < 0x80) {
      out += static_cast<char>(lowerRune(d.rune));
    } else {
      appendUtf8(out, lowerRune(d.rune));
    }
    s.remove_prefix(d.width);
  }
  return out;
}

namespace {

// The ASCII character, lower-cased, that the character at s[i] folds onto,
// advancing i past it; 0 when it folds onto none.
char foldedAsciiAt(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Near the end of the text substr returns fewer bytes, so a cut character simply compares
  // unequal.
  if (s.substr(i, 2) == "\xC5\xBF") {  // U+017F
    i += 2;
    return 's';
  }
  if (s.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
    i += 3;
    return 'k';
  }
  return 0;
}

}  // namespace

bool equalsFoldedAscii(std::string_view s, std::string_view name) {
  std::size_t i = 0;
  for (const char expected : name) {
    // The end check comes first because foldedAsciiAt reads s[i]. It moves i by one to three bytes
    // for each character of the name.
    if (i == s.size() || foldedAsciiAt(s, i) != expected) return false;
  }
  return i == s.size();
}

std::string_view trimRightSpace(std::string_view s) {
  // Walk forward so that every code point is decoded from its true start.
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Decoded d = decode(s.substr(pos));
    pos += d.width;
    // Blanks between words are kept, since a later character moves the mark past them: "a b "
    // gives 1, then 3. An invalid byte decodes as U+FFFD, which is no white space, and is kept
    // too.
    if (!isSpace(d.rune)) keep = pos;
  }
  return s.substr(0, keep);
}

}  // namespace viravi::text::unicode
