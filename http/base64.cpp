/*
 * Encodes bytes as padded base64 in one pass: whole groups of three become four characters, then a
 * tail of one or two bytes is padded with "=".
 */
#include "http/base64.h"

namespace viravi::http {

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto byte = [bytes](std::size_t at) -> unsigned {
    // Where char is signed, 0xff would otherwise widen to all ones and spoil the neighbouring
    // bytes in the OR.
    return static_cast<unsigned char>(bytes[at]);
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned value = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += kAlphabet[(value >> 6) & 63];
    out += kAlphabet[value & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    unsigned value = byte(i) << 16;
    if (left == 2) value |= byte(i + 1) << 8;
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += left == 2 ? kAlphabet[(value >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace viravi::http
