// The %q and %#q placeholders of the parser's texts: a user's argument is
// shown quoted and escaped, so blanks, control characters and broken UTF-8
// in it stay visible in an error message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace viravi::text {

/// %q of a text: double quotes; \" and \\; \a \b \f \n \r \t \v; other
/// control characters and invalid UTF-8 bytes as \xHH; other non-printable
/// code points as \uHHHH or \UHHHHHHHH; printable code points unchanged.
std::string quote(std::string_view text);

/// %q of a single character: single quotes ('x'; a "'" becomes '\'').
std::string quoteRune(char32_t rune);

/// %q of one byte of a shorthand group: the byte read as a code point
/// (Latin-1), so a lone byte of a multi-byte character still shows as one character.
std::string quoteByte(char byte);

/// Whether a text may be written between back-quotes as it is:
/// no back-quote, no control character but tab, no DEL, valid UTF-8, no U+FEFF.
bool canBackquote(std::string_view text);

/// %#q of a list of texts: "[", the items separated by single blanks, "]";
/// each item in back-quotes when canBackquote allows, else in the %q form.
std::string quoteListSharp(const std::vector<std::string>& items);

}  // namespace viravi::text
