// The few Unicode facts viravi's texts depend on: decoding, printability,
// white space, lower-casing and case folding onto ASCII names, with invalid
// bytes handled one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viravi::text::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

/// One decoded code point and the number of bytes it took. Invalid or
/// truncated UTF-8, surrogates and overlong forms decode as U+FFFD with width 1.
struct Decoded {
  char32_t rune;
  std::size_t width;
};
/// Inline, so that a caller that wants only the width pays for no more: the
/// JSON writers call it for every character outside ASCII.
inline Decoded decode(std::string_view s) {
  if (s.empty()) return {kReplacement, 0};
  const auto* const p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1};
  // The second byte's range narrows after E0, ED, F0 and F4: that rules out
  // overlong forms, surrogates and values beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t width = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  if (s.size() < width || p[1] < low || p[1] > high) return {kReplacement, 1};
  char32_t rune = ((lead & (0x7Fu >> width)) << 6) | (p[1] & 0x3Fu);
  for (std::size_t i = 2; i < width; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {kReplacement, 1};
    rune = (rune << 6) | (p[i] & 0x3Fu);
  }
  return {rune, width};
}

/// Whether every byte of `s` belongs to a valid UTF-8 character: whether
/// decode finds no U+FFFD of width 1 in it.
bool isValidUtf8(std::string_view s);

/// Writes the UTF-8 form of `r` at `out`, which needs room for 4 bytes;
/// invalid code points become U+FFFD. Returns the position after the bytes
/// written.
char* writeUtf8(char* out, char32_t r);

/// Appends the UTF-8 form of `r`; invalid code points become U+FFFD.
void appendUtf8(std::string& out, char32_t r);

/// Number of code points (each invalid byte counts as one).
std::size_t runeCount(std::string_view s);

/// Printable: letters, marks, numbers, punctuation, symbols and U+0020.
bool isPrint(char32_t r);

/// Unicode white space (the Latin-1 blanks and the White_Space property).
bool isSpace(char32_t r);

/// Simple lower-case mapping of every code point;
/// each invalid byte becomes U+FFFD.
std::string toLower(std::string_view s);

/// Whether `s` equals `name`, a word of lower-case ASCII, letter case aside:
/// under simple case folding, which besides the ASCII letters maps just two
/// characters onto ASCII ones, U+017F LATIN SMALL LETTER LONG S onto "s" and
/// U+212A KELVIN SIGN onto "k". Invalid bytes match nothing. This is how the
/// keys of a reply are matched to the names of the fields they set.
bool equalsFoldedAscii(std::string_view s, std::string_view name);

/// `s` without the white space at its end.
std::string_view trimRightSpace(std::string_view s);

}  // namespace viravi::text::unicode
