// The inline form in two steps over the value's bytes, like the pretty
// output: the reader indexes the keys of the value's objects (object_index.h);
// the writer then walks the value, jumping from member to member in key
// order.
#include "json/inline_value.h"

#include <cstdint>
#include <vector>

#include "io/string_writer.h"
#include "json/json_number.h"
#include "json/json_walk.h"
#include "json/object_index.h"

namespace viravi::json {

class InlineValue::Writer {
 public:
  virtual ~Writer() = default;
  virtual void write(io::Writer& out) const = 0;
};

namespace {

/// Writes a value, without recursion.
template <class Offset>
class InlineWriter final : public InlineValue::Writer {
 public:
  explicit InlineWriter(std::string_view value) : walk_(value) {
    // The value was read leniently as part of its body.
    buildObjectIndex<Offset, true>(value, index_);
    stack_.reserve(index_.maxDepth + 1);
    number_.reserve(64);
  }

  void write(io::Writer& out) const override {
    stack_.clear();
    KeyOrder<Offset> keyOrder(index_);
    std::size_t pos = 0;
    for (;;) {
      bool opened = false;
      pos = startValue(pos, opened, keyOrder, out);
      if (opened) continue;
      // After a whole value: close what ends here, until a value is due.
      for (bool due = false; !due;) {
        if (stack_.empty()) return;
        due = stack_.back().isObject ? nextMember(pos, keyOrder, out) : nextElement(pos, out);
      }
    }
  }

 private:
  struct Frame {
    bool isObject = false;
    MemberWalk members;  ///< an array uses only its searchFrom, that of the object around it
  };

  std::size_t searchFrom() const { return stack_.empty() ? 0 : stack_.back().members.searchFrom; }

  /// Writes the value at pos if it is a scalar or an empty container and
  /// returns the position after it; opens a container otherwise (opened)
  /// and returns the position of its first value.
  std::size_t startValue(std::size_t pos, bool& opened, KeyOrder<Offset>& keyOrder,
                         io::Writer& out) const {
    const char c = walk_.body()[pos];
    if (c == '[' || c == '{') {
      const std::size_t inside = walk_.skipSpace(pos + 1);
      if (walk_.body()[inside] == ']') {
        out.appendLiteral("[]");
        return inside + 1;
      }
      if (walk_.body()[inside] == '}') {
        out.appendLiteral("map[]");
        return inside + 1;
      }
      opened = true;
      if (c == '[') {
        out.appendLiteral("[");
        Frame frame;
        frame.members.searchFrom = searchFrom();
        stack_.push_back(frame);
        return inside;
      }
      out.appendLiteral("map[");
      stack_.push_back({true, keyOrder.open(pos, inside, searchFrom())});
      return beginMember(keyOrder, out);
    }
    switch (walk_.kindAt(pos)) {
      case Kind::String:
        writeDecodedString(walk_.stringAt(pos), out);
        break;
      case Kind::True:
        out.appendLiteral("true");
        break;
      case Kind::False:
        out.appendLiteral("false");
        break;
      case Kind::Null:
        out.appendLiteral("<nil>");
        break;
      case Kind::Number:
        number_.clear();
        appendVerbNumber(*readNumber(walk_.numberAt(pos)), number_);
        out.append(number_);
        break;
      default:
        break;
    }
    return walk_.end(pos);
  }

  /// Writes "key:" for the member due in the object on top; returns the
  /// position of its value.
  std::size_t beginMember(const KeyOrder<Offset>& keyOrder, io::Writer& out) const {
    const std::size_t quote = keyOrder.nextKey(stack_.back().members);
    writeDecodedString(walk_.stringAt(quote), out);
    out.appendLiteral(":");
    const std::size_t colon = walk_.skipSpace(walk_.closingQuote(quote) + 1);
    return walk_.skipSpace(colon + 1);
  }

  /// After an element at pos ended: true with pos at the next element, or
  /// false after closing the array (pos past it).
  bool nextElement(std::size_t& pos, io::Writer& out) const {
    pos = walk_.skipSpace(pos);
    if (walk_.body()[pos] == ',') {
      out.appendLiteral(" ");
      pos = walk_.skipSpace(pos + 1);
      return true;
    }
    stack_.pop_back();
    out.appendLiteral("]");
    ++pos;
    return false;
  }

  /// After a member's value ended at pos: like nextElement for objects.
  bool nextMember(std::size_t& pos, const KeyOrder<Offset>& keyOrder, io::Writer& out) const {
    MemberWalk& members = stack_.back().members;
    members.valueEnded(pos);
    if (!members.done()) {
      out.appendLiteral(" ");
      pos = beginMember(keyOrder, out);
      return true;
    }
    pos = walk_.skipSpace(members.closeFrom) + 1;  // past "}"
    stack_.pop_back();
    out.appendLiteral("]");
    return false;
  }

  const JsonWalk walk_;
  ObjectIndex<Offset> index_;
  mutable std::vector<Frame> stack_;
  mutable std::string number_;
};

}  // namespace

InlineValue::InlineValue(std::string_view body, std::size_t pos) {
  const JsonWalk walk(body);
  const std::string_view value = body.substr(pos, walk.end(pos) - pos);
  if (value.size() <= ObjectIndex<uint32_t>::kMaxBodySize) {
    writer_ = std::make_unique<InlineWriter<uint32_t>>(value);
  } else {
    writer_ = std::make_unique<InlineWriter<WideOffset>>(value);
  }
}

InlineValue::~InlineValue() = default;

void InlineValue::write(io::Writer& out) const {
  writer_->write(out);
}

std::string inlineText(std::string_view body, std::optional<std::size_t> pos) {
  if (!pos) return "<nil>";
  io::StringWriter text;
  InlineValue(body, *pos).write(text);
  return text.str();
}

}  // namespace viravi::json
