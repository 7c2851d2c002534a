// Text shown on a terminal in a form that cannot drive the terminal.
//
// Much of what viravi prints comes from the node: status fields, names, peer
// and group IDs, reply bodies shown as they came, the body inside an API
// error. A terminal acts on control characters in that text: it clears the
// screen, moves the cursor, rewrites lines already shown, sets the window
// title or writes the clipboard. A node could so forge what its operator
// sees. When a stream is a terminal, every byte written to it therefore goes
// through TerminalText, which shows such characters as visible escapes; when
// it is a pipe or a file, nothing of this is in the way and every byte stays
// as it was, so scripts see the output unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace viravi::terminal {

/// Rewrites one stream of bytes, written in pieces of any size, for a
/// terminal. Shown as they are: line feed, tab, a carriage return directly
/// before a line feed, printable ASCII and every valid UTF-8 character from
/// U+00A0 up. Shown as escapes with lower-case hexadecimal digits:
///   - C0 controls (0x00 to 0x1F) but those above, a carriage return that is
///     not followed by a line feed included, and DEL (0x7F): "\x1b", "\x7f";
///   - C1 controls written as UTF-8 characters (U+0080 to U+009F, the bytes
///     C2 80 to C2 9F): "\u009b", named as the character they encode;
///   - a byte from 0x80 to 0x9F that is not part of a valid UTF-8 character:
///     "\x9b", named as the byte, since a terminal in an 8-bit mode acts on
///     the raw byte itself (0x9B is CSI there).
/// Other bytes that are not valid UTF-8 (lead bytes without their
/// continuation, 0xA0 to 0xBF alone, 0xC0, 0xC1, 0xF5 to 0xFF) drive no
/// terminal and pass unchanged; a terminal shows them as replacement marks.
class TerminalText {
 public:
  /// Appends the shown form of the next bytes of the stream to `out`. A
  /// carriage return at the end of `bytes`, or a character whose bytes are
  /// not all there yet, is held back until the bytes after it arrive.
  void feed(std::string_view bytes, std::string& out);

  /// The stream has ended: appends the shown form of what is held back.
  void finish(std::string& out);

 private:
  void step(unsigned char byte, std::string& out);
  void start(unsigned char byte, std::string& out);
  void releaseUnfinished(std::string& out);

  // The bytes so far of a multi-byte character that is not complete yet.
  unsigned char sequence_[3] = {};
  std::uint8_t sequenceLength_ = 0;
  // Continuation bytes still missing, and the range the next one must be in
  // for the character to be valid (narrower after some lead bytes, which
  // rules out overlong forms, surrogates and values beyond U+10FFFF).
  std::uint8_t missing_ = 0;
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
  // A carriage return waits for the byte after it.
  bool carriageReturn_ = false;
};

/// The shown form of one whole text.
std::string terminalText(std::string_view bytes);

}  // namespace viravi::terminal
