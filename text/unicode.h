// The few Unicode facts the parser's texts depend on: decoding, printability,
// white space and lower-casing, with invalid bytes handled one at a time.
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
Decoded decode(std::string_view s);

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

/// `s` without the white space at its end.
std::string_view trimRightSpace(std::string_view s);

}  // namespace viravi::text::unicode
