// printJson in two passes over the body: the reader checks it and indexes
// the members of its objects; the writer then walks the body again, jumping
// from member to member in key order, and writes every token straight from
// the body's bytes into one buffered output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/writer.h"
#include "json/json.h"
#include "json/json_number.h"
#include "json/json_reader.h"
#include "json/json_scan.h"
#include "json/json_text.h"
#include "json/object_index.h"

namespace viravi::json {
namespace {

// The bytes of a long string re-escaped at a time: large enough that a long
// string costs few requests for room, small enough that the room for its
// worst growth does not make the writer's buffer huge.
constexpr std::size_t kStringSlice = std::size_t{1} << 15;

// Walks a body that the reader accepted, so it checks nothing. Like the
// reader it keeps open containers on an explicit stack instead of recursing.
template <class Offset>
class PrettyWriter {
 public:
  // Room for the deepest nesting is taken before anything is written, so
  // that memory cannot run out halfway through the output.
  PrettyWriter(std::string_view body, const ObjectIndex<Offset>& index, io::Writer& out)
      : body_(body), keyOrder_(index), out_(out) {
    stack_.reserve(index.maxDepth + 1);
  }

  void run() {
    std::size_t pos = skipSpace(0);
    Step step = Step::Value;
    for (;;) {
      switch (step) {
        case Step::Value:
          step = startValue(pos);
          break;
        case Step::AfterValue:
          if (stack_.empty()) {
            out_.appendLiteral("\n");
            return;
          }
          step = stack_.back().isObject ? afterMember(pos) : afterElement(pos);
          break;
        case Step::NextMember:
          step = nextMember(pos);
          break;
      }
    }
  }

 private:
  enum class Step { Value, AfterValue, NextMember };

  struct Frame {
    bool isObject = false;
    MemberWalk members;  ///< an array uses only its searchFrom, that of the object around it
  };

  // Writes the value at pos. Scalars and empty containers are written whole
  // (pos moves past them); a non-empty container is opened.
  Step startValue(std::size_t& pos) {
    const char c = body_[pos];
    if (c == '{' || c == '[') {
      const std::size_t inside = skipSpace(pos + 1);
      if (body_[inside] == '}' || body_[inside] == ']') {
        if (c == '{') {
          out_.appendLiteral("{}");
        } else {
          out_.appendLiteral("[]");
        }
        pos = inside + 1;
        return Step::AfterValue;
      }
      if (c == '{') {
        out_.appendLiteral("{");
        stack_.push_back({true, keyOrder_.open(pos, inside, searchFrom())});
        return Step::NextMember;
      }
      out_.appendLiteral("[");
      Frame frame;
      frame.members.searchFrom = searchFrom();
      stack_.push_back(frame);
      newLine(false, stack_.size());
      pos = inside;
      return Step::Value;
    }
    pos = writeScalar(pos);
    return Step::AfterValue;
  }

  Step afterElement(std::size_t& pos) {
    const std::size_t next = skipSpace(pos);
    if (body_[next] == ',') {
      newLine(true, stack_.size());
      pos = skipSpace(next + 1);
      return Step::Value;
    }
    pos = next + 1;  // past "]"
    closeContainer(']');
    return Step::AfterValue;
  }

  Step afterMember(std::size_t pos) {
    stack_.back().members.valueEnded(pos);
    return Step::NextMember;
  }

  Step nextMember(std::size_t& pos) {
    MemberWalk& members = stack_.back().members;
    if (members.done()) {
      pos = skipSpace(members.closeFrom) + 1;  // past "}"
      closeContainer('}');
      return Step::AfterValue;
    }
    newLine(!members.atFirst(), stack_.size());
    const std::size_t colon = skipSpace(writeString(keyOrder_.nextKey(members)));
    out_.appendLiteral(": ");
    pos = skipSpace(colon + 1);
    return Step::Value;
  }

  std::size_t searchFrom() const { return stack_.empty() ? 0 : stack_.back().members.searchFrom; }

  void closeContainer(char bracket) {
    stack_.pop_back();
    newLine(false, stack_.size());
    char* const out = out_.room(1);
    *out = bracket;
    out_.commit(out + 1);
  }

  // Ends the line (after a comma when asked) and indents the next one.
  // Spaces go sixteen at a time, so the usual shallow indentation costs a
  // store or two instead of a call.
  void newLine(bool comma, std::size_t depth) {
    static constexpr char kSpaces[] = "                ";
    const std::size_t width = 2 * depth;
    char* out = out_.room(2 + width + 16);  // depth <= 10000: a modest request
    *out = ',';
    out += comma;
    *out++ = '\n';
    for (std::size_t done = 0; done < width; done += 16) std::memcpy(out + done, kSpaces, 16);
    out_.commit(out + width);
  }

  std::size_t writeScalar(std::size_t pos) {
    switch (body_[pos]) {
      case '"':
        return writeString(pos);
      case 't':
        out_.appendLiteral("true");
        return pos + 4;
      case 'f':
        out_.appendLiteral("false");
        return pos + 5;
      case 'n':
        out_.appendLiteral("null");
        return pos + 4;
      default:
        return writeNumber(pos);
    }
  }

  // Writes the string whose opening quote is at pos; returns the position
  // after its closing quote. A long string goes out in slices, each with
  // room for its worst-case growth.
  std::size_t writeString(std::size_t pos) {
    constexpr std::size_t kSlice = kStringSlice;
    constexpr std::size_t kSliceRoom = json::kMaxEscapedBytesPerByte * kSlice + 16;
    char* out = out_.room(kSliceRoom);
    *out++ = '"';
    std::size_t at = pos + 1;
    if (body_.size() - at >= 16) {
      const char* p = body_.data() + at;
      if (json::copyShortPlainString(p, out)) {
        *out++ = '"';
        out_.commit(out);
        return static_cast<std::size_t>(p - body_.data()) + 1;
      }
    }
    for (;;) {
      at += json::writeReescapedString(body_.substr(at), kSlice, out);
      if (body_[at] == '"') break;
      out_.commit(out);
      out = out_.room(kSliceRoom);
    }
    *out++ = '"';
    out_.commit(out);
    return at + 1;
  }

  // A plain integer keeps the digits it was sent with, so identifiers beyond
  // 2^53 reach the user unchanged; every other number is rewritten from its
  // double.
  std::size_t writeNumber(std::size_t pos) {
    std::size_t end = pos + (body_[pos] == '-');
    while (end < body_.size() && json::detail::isDigit(body_[end])) ++end;
    const char next = end < body_.size() ? body_[end] : ' ';
    if (next != '.' && next != 'e' && next != 'E') {
      // At most 310 bytes, or the reader would have found it out of range.
      const std::size_t length = end - pos;
      char* const out = out_.room(length + 16);
      if (length <= 16 && body_.size() - pos >= 16) {
        std::memcpy(out, body_.data() + pos, 16);  // one fixed-size copy for the usual case
      } else {
        std::memcpy(out, body_.data() + pos, length);
      }
      out_.commit(out + length);
      return end;
    }
    for (; end < body_.size(); ++end) {
      const char c = body_[end];
      if (!json::detail::isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
        break;
      }
    }
    char* const out = out_.room(json::kMaxNumberBytes);
    out_.commit(json::writeJsonNumber(*json::readNumber(body_.substr(pos, end - pos)), out));
    return end;
  }

  std::size_t skipSpace(std::size_t pos) const {
    while (pos < body_.size() && json::detail::isJsonSpace(body_[pos])) ++pos;
    return pos;
  }

  const std::string_view body_;
  KeyOrder<Offset> keyOrder_;
  io::Writer& out_;
  std::vector<Frame> stack_;
};

template <class Offset>
bool printIndented(std::string_view body, io::Writer& out) {
  ObjectIndex<Offset> index;
  if (!buildObjectIndex(body, index)) return false;
  PrettyWriter<Offset>(body, index, out).run();
  return true;
}

}  // namespace

void printJson(std::string_view body, io::Writer& out) {
  const bool written = body.size() <= ObjectIndex<uint32_t>::kMaxBodySize
                           ? printIndented<uint32_t>(body, out)
                           : printIndented<WideOffset>(body, out);
  if (written) return;
  out.append(body);
  out.put('\n');
}

}  // namespace viravi::json
