#include "terminal/terminal_text.h"

#include <array>

namespace viravi::terminal {

namespace {

// Bytes shown as they are whenever no character or carriage return is
// pending: printable ASCII, line feed and tab. Runs of them are copied
// whole, so ordinary text costs one table look-up per byte.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t c = 0x20; c < 0x7F; ++c) plain[c] = true;
  plain['\n'] = true;
  plain['\t'] = true;
  return plain;
}();

constexpr char kHex[] = "0123456789abcdef";

void appendByteEscape(unsigned char byte, std::string& out) {
  const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(escape, sizeof escape);
}

// A C1 control written as a UTF-8 character: C2 followed by `low`.
void appendC1Escape(unsigned char low, std::string& out) {
  const char escape[] = {'\\', 'u', '0', '0', kHex[low >> 4], kHex[low & 0xF]};
  out.append(escape, sizeof escape);
}

// Continuation bytes from 0x80 to 0x9F are C1 controls to a terminal that
// reads bytes rather than UTF-8.
bool isC1Byte(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F;
}

}  // namespace

void TerminalText::feed(std::string_view bytes, std::string& out) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = at + bytes.size();
  while (at != end) {
    if (missing_ == 0 && !carriageReturn_) {
      const auto* const run = at;
      while (at != end && kPlain[*at]) ++at;
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
      if (at == end) break;
    }
    step(*at++, out);
  }
}

void TerminalText::finish(std::string& out) {
  if (carriageReturn_) appendByteEscape('\r', out);
  carriageReturn_ = false;
  if (missing_ != 0) releaseUnfinished(out);
}

void TerminalText::step(unsigned char byte, std::string& out) {
  if (carriageReturn_) {
    carriageReturn_ = false;
    if (byte == '\n') {
      out += "\r\n";
      return;
    }
    appendByteEscape('\r', out);
  }
  if (missing_ != 0) {
    if (byte < lowest_ || byte > highest_) {
      // The character ends before it is complete; the byte begins anew.
      releaseUnfinished(out);
      start(byte, out);
      return;
    }
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--missing_ != 0) {
      sequence_[sequenceLength_++] = byte;
      return;
    }
    if (sequenceLength_ == 1 && sequence_[0] == 0xC2 && isC1Byte(byte)) {
      appendC1Escape(byte, out);
    } else {
      out.append(reinterpret_cast<const char*>(sequence_), sequenceLength_);
      out += static_cast<char>(byte);
    }
    sequenceLength_ = 0;
    return;
  }
  start(byte, out);
}

// The byte when no character is under way. sequence_ holds the lead byte
// and the continuation bytes but the last, which is appended directly once
// it arrives, so three bytes of room are enough.
void TerminalText::start(unsigned char byte, std::string& out) {
  if (byte < 0x80) {
    if (byte == '\r') {
      carriageReturn_ = true;
    } else if (kPlain[byte]) {
      out += static_cast<char>(byte);
    } else {
      appendByteEscape(byte, out);
    }
    return;
  }
  if (byte < 0xC2 || byte > 0xF4) {
    // A continuation byte without its lead, or a byte that never begins a
    // valid character.
    if (isC1Byte(byte)) {
      appendByteEscape(byte, out);
    } else {
      out += static_cast<char>(byte);
    }
    return;
  }
  sequence_[0] = byte;
  sequenceLength_ = 1;
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (byte < 0xE0) {
    missing_ = 1;
  } else if (byte < 0xF0) {
    missing_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;   // overlong below U+0800
    if (byte == 0xED) highest_ = 0x9F;  // surrogates
  } else {
    missing_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;   // overlong below U+10000
    if (byte == 0xF4) highest_ = 0x8F;  // beyond U+10FFFF
  }
}

// An unfinished character is no character: its lead byte passes, and its
// continuation bytes are judged one by one, as bytes without a lead.
void TerminalText::releaseUnfinished(std::string& out) {
  out += static_cast<char>(sequence_[0]);
  for (std::uint8_t i = 1; i < sequenceLength_; ++i) {
    if (isC1Byte(sequence_[i])) {
      appendByteEscape(sequence_[i], out);
    } else {
      out += static_cast<char>(sequence_[i]);
    }
  }
  sequenceLength_ = 0;
  missing_ = 0;
  lowest_ = 0x80;
  highest_ = 0xBF;
}

std::string terminalText(std::string_view bytes) {
  std::string out;
  TerminalText text;
  text.feed(bytes, out);
  text.finish(out);
  return out;
}

}  // namespace viravi::terminal
