// Byte-level text helpers of the JSON code: decoding of string escapes and
// the escaping that both writers apply to texts. UTF-8 itself is decoded and
// encoded by the Unicode layer (text/unicode.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viravi::json {

/// One escape sequence of a JSON string, decoded.
struct DecodedEscape {
  char32_t codePoint;  ///< U+FFFD for a surrogate that is not part of a pair
  std::size_t length;  ///< bytes consumed: 2, 6, or 12 for a surrogate pair
};

/// Decodes the well-formed escape that begins with the backslash at raw[i].
DecodedEscape decodeEscape(std::string_view raw, std::size_t i);

/// Appends the text of a JSON string given by its bytes between the quotes
/// (already checked by the reader): escapes decoded, each byte that is not
/// part of valid UTF-8 replaced by U+FFFD.
void appendDecodedString(std::string_view raw, std::string& out);

/// What to write for a byte that is not part of valid UTF-8.
enum class InvalidByte {
  ReplacementChar,     ///< the UTF-8 bytes of U+FFFD
  EscapedReplacement,  ///< the six characters \ufffd
};

/// No input byte grows into more than this many bytes of escaped output
/// ("<" becomes \u003c), so a writer can reserve room in advance.
inline constexpr std::size_t kMaxEscapedBytesPerByte = 6;

/// Writes code point cp as it stands inside a written JSON string: quote,
/// backslash and control characters escaped, "<" ">" "&" U+2028 U+2029 as
/// \u escapes, everything else as its UTF-8 bytes. Needs room for 6 bytes;
/// returns the position after the last byte written.
char* writeEscapedCodePoint(char32_t cp, char* out);

/// Writes the escaped form (without quotes) of text held as plain bytes.
/// Needs room for kMaxEscapedBytesPerByte bytes per byte of text.
char* writeEscapedText(std::string_view text, InvalidByte invalid, char* out);

/// Appends the escaped form (without quotes) of text held as plain bytes.
void appendEscapedText(std::string_view text, InvalidByte invalid, std::string& out);

/// Writes the escaped form (without quotes) of a JSON string whose bytes,
/// already checked by the reader, begin at raw[0] (just after the opening
/// quote) and run up to the closing quote or the end of raw: escapes are
/// decoded, then re-escaped, and invalid bytes become U+FFFD; the same result
/// as decoding, then writeEscapedText with InvalidByte::ReplacementChar, in
/// one pass. Consumes at most about maxInput bytes of raw, stopping at a
/// character boundary, so that the room needed stays bounded:
/// kMaxEscapedBytesPerByte * maxInput + 12 bytes at out. Returns how many
/// bytes of raw it consumed; raw[result] is the closing quote when it got
/// that far. Advances out past what it wrote.
std::size_t writeReescapedString(std::string_view raw, std::size_t maxInput, char*& out);

}  // namespace viravi::json
