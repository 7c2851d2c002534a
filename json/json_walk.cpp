#include "json/json_walk.h"

#include <algorithm>
#include <cstring>

#include "json/json_number.h"
#include "json/json_reader.h"
#include "json/json_scan.h"
#include "json/json_text.h"
#include "text/unicode.h"

namespace viravi::json {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

/// A reader handler that only lets the reader check the body.
struct Checker {
  static constexpr bool kWantsNumberValues = false;
  static constexpr bool kToleratesHugeNumbers = true;
  void onNull() {}
  void onBool(bool) {}
  void onNumber(const NumberToken&) {}
  void onString(const StringToken&) {}
  void onKey(const StringToken&) {}
  void onBeginObject(std::size_t) {}
  void onEndObject() {}
  void onBeginArray() {}
  void onEndArray() {}
};

bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

/// Decodes the character at raw[i] (an escape, a UTF-8 sequence, or a byte
/// that is none and stands for U+FFFD) to out, which needs room for 4 bytes;
/// returns the position after it in raw.
std::size_t decodeOne(std::string_view raw, std::size_t i, char*& out) {
  const auto* const data = reinterpret_cast<const unsigned char*>(raw.data());
  if (data[i] == '\\') {
    const DecodedEscape escape = decodeEscape(raw, i);
    out = text::unicode::writeUtf8(out, escape.codePoint);
    return i + escape.length;
  }
  if (data[i] < 0x80) {
    *out++ = raw[i];
    return i + 1;
  }
  // A byte of ASCII is handled above, so width 1 here means no valid sequence.
  const std::size_t length = text::unicode::decode(raw.substr(i)).width;
  if (length == 1) {
    std::memcpy(out, kReplacementUtf8.data(), kReplacementUtf8.size());
    out += kReplacementUtf8.size();
    return i + 1;
  }
  std::memcpy(out, raw.data() + i, length);
  out += length;
  return i + length;
}

/// The decoded bytes of a JSON string, one at a time.
class DecodedBytes {
 public:
  DecodedBytes(std::string_view raw, std::size_t from) : raw_(raw), next_(from) {}

  /// The next byte, or false at the end.
  bool next(unsigned char& byte) {
    if (at_ == length_) {
      if (next_ == raw_.size()) return false;
      char* w = character_;
      next_ = decodeOne(raw_, next_, w);
      length_ = static_cast<std::size_t>(w - character_);
      at_ = 0;
    }
    byte = static_cast<unsigned char>(character_[at_++]);
    return true;
  }

 private:
  std::string_view raw_;
  std::size_t next_;
  char character_[4];
  std::size_t length_ = 0;
  std::size_t at_ = 0;
};

}  // namespace

int compareDecoded(std::string_view a, std::string_view b) {
  // A run of plain ASCII that both share decodes to itself in both.
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same] &&
         static_cast<unsigned char>(a[same]) < 0x80 && a[same] != '\\') {
    ++same;
  }
  DecodedBytes left(a, same);
  DecodedBytes right(b, same);
  for (;;) {
    unsigned char x = 0;
    unsigned char y = 0;
    const bool hasX = left.next(x);
    const bool hasY = right.next(y);
    if (!hasX || !hasY) return static_cast<int>(hasX) - static_cast<int>(hasY);
    if (x != y) return x < y ? -1 : 1;
  }
}

bool readsLeniently(std::string_view body) {
  Checker checker;
  return readJson(body, checker);
}

Kind JsonWalk::kindAt(std::size_t pos) const {
  switch (body_[pos]) {
    case '{':
      return Kind::Object;
    case '[':
      return Kind::Array;
    case '"':
      return Kind::String;
    case 't':
      return Kind::True;
    case 'f':
      return Kind::False;
    case 'n':
      return Kind::Null;
    default:
      return readNumber(numberAt(pos)) ? Kind::Number : Kind::Null;
  }
}

std::size_t JsonWalk::skipSpace(std::size_t pos) const {
  while (pos < body_.size() && detail::isJsonSpace(body_[pos])) ++pos;
  return pos;
}

std::size_t JsonWalk::closingQuote(std::size_t pos) const {
  const char* const end = body_.data() + body_.size();
  const char* p = body_.data() + pos + 1;
  unsigned highBits = 0;
  for (;;) {
    p = skipStringBytes(p, end, highBits);
    if (*p == '"') return static_cast<std::size_t>(p - body_.data());
    p += 2;  // a backslash and the byte it escapes; the rest of \uXXXX is plain
  }
}

std::string_view JsonWalk::numberAt(std::size_t pos) const {
  std::size_t end = pos;
  while (end < body_.size() && isNumberByte(body_[end])) ++end;
  return body_.substr(pos, end - pos);
}

std::size_t JsonWalk::end(std::size_t pos) const {
  switch (body_[pos]) {
    case '"':
      return closingQuote(pos) + 1;
    case 't':
    case 'n':
      return pos + 4;
    case 'f':
      return pos + 5;
    case '{':
    case '[':
      break;
    default:
      return pos + numberAt(pos).size();
  }
  // Brackets inside strings do not count; every other one opens or closes.
  std::size_t depth = 0;
  for (std::size_t at = pos;; ++at) {
    const char c = body_[at];
    if (c == '"') {
      at = closingQuote(at);
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
  }
}

void writeDecodedString(std::string_view raw, io::Writer& out) {
  // Slices of raw go out one by one, each with room for its worst growth:
  // a byte that is not UTF-8 becomes three. A slice this size keeps each
  // request for room well inside the writer's buffer.
  constexpr std::size_t slice = 4096;
  const auto* const data = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t i = 0;
  while (i < raw.size()) {
    char* const start = out.room(3 * slice + 16);
    char* w = start;
    const std::size_t sliceEnd = std::min(raw.size(), i + slice);
    while (i < sliceEnd) {
      std::size_t plain = i;
      while (plain < sliceEnd && data[plain] < 0x80 && data[plain] != '\\') ++plain;
      std::memcpy(w, raw.data() + i, plain - i);
      w += plain - i;
      i = plain;
      if (i < sliceEnd) i = decodeOne(raw, i, w);
    }
    out.commit(w);
  }
}

void appendDecodedPrefix(std::string_view raw, std::size_t limit, std::string& out) {
  const std::size_t stop = out.size() + limit;
  char character[4];
  for (std::size_t i = 0; i < raw.size() && out.size() <= stop;) {
    char* w = character;
    i = decodeOne(raw, i, w);
    out.append(character, static_cast<std::size_t>(w - character));
  }
}

}  // namespace viravi::json
