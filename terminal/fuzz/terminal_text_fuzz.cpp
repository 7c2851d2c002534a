// libFuzzer target: text shown on a terminal.
// - Fed in pieces of any size (cut where the input says) or whole, the shown
//   text is the same (io/fuzz/terminal_sink_fuzz.cpp feeds it through the
//   writer with flushes in between).
// - The shown text holds no control character a terminal would act on: no
//   C0 control but line feed, tab and a carriage return right before a line
//   feed, no DEL, no C1 control as a character, and no byte 0x80 to 0x9F
//   outside a valid UTF-8 character.
// - Text with nothing to hide comes out unchanged.
// UTF-8 is decoded with the command-line library's decoder, not the
// filter's own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal/terminal_text.h"
#include "text/unicode.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view shown) {
  std::fprintf(stderr, "terminal_text_fuzz: %s\ninput (%zu bytes): %.*s\nshown: %.*s\n", what,
               input.size(), static_cast<int>(input.size()), input.data(),
               static_cast<int>(shown.size()), shown.data());
  std::abort();
}

// Whether anything in the text could drive a terminal: exactly what the
// filter has to rewrite.
bool drivesTerminal(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const viravi::text::unicode::Decoded d = viravi::text::unicode::decode(text.substr(i));
    const auto byte = static_cast<unsigned char>(text[i]);
    if (d.width == 1 && d.rune == viravi::text::unicode::kReplacement) {
      if (byte >= 0x80 && byte <= 0x9F) return true;
    } else if (d.rune < 0x20) {
      const bool lineEnd = d.rune == '\n' || d.rune == '\t' ||
                           (d.rune == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if (!lineEnd) return true;
    } else if (d.rune >= 0x7F && d.rune <= 0x9F) {
      return true;
    }
    i += d.width;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string whole = viravi::terminal::terminalText(input);
  if (drivesTerminal(whole)) fail("the shown text can drive a terminal", input, whole);
  if (!drivesTerminal(input) && whole != input) fail("harmless text was changed", input, whole);

  // Pieces: each byte of the input also says how long the next piece is.
  viravi::terminal::TerminalText text;
  std::string pieces;
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min<std::size_t>(size - at, data[at] % 5);
    const std::string_view piece = input.substr(at, length == 0 ? 1 : length);
    text.feed(piece, pieces);
    at += piece.size();
  }
  text.finish(pieces);
  if (pieces != whole) fail("fed in pieces, the text is shown otherwise", input, pieces);
  return 0;
}
