// printJSON in two passes over the body: the reader checks it and indexes
// the members of its objects; the writer then walks the body again, jumping
// from member to member in key order, and writes every token straight from
// the body's bytes into one buffered output.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "json.h"
#include "json_number.h"
#include "json_pretty_index.h"
#include "json_reader.h"
#include "json_text.h"
#include "output_buffer.h"

namespace viravi {
namespace {

using json::ObjectIndex;

// Walks a body that the reader accepted, so it checks nothing. Like the
// reader it keeps open containers on an explicit stack instead of recursing.
template <class Offset>
class PrettyWriter {
 public:
  PrettyWriter(std::string_view body, const ObjectIndex<Offset>& index, OutputBuffer& out)
      : body_(body), index_(index), out_(out), text_(out.text()) {}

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
            text_.push_back('\n');
            return;
          }
          out_.flushIfFull();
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
    std::size_t firstMember = 0;  ///< object: its entries in index.members
    std::size_t nextMember = 0;
    std::size_t endMember = 0;
    std::size_t lastKeyInBody = 0;   ///< object: key position of its last member in the body
    bool writingLastInBody = false;  ///< object: the member being written is that one
    std::size_t resumeAt = 0;        ///< object: body position just after that member's value
  };

  // Writes the value at pos. Scalars and empty containers are written whole
  // (pos moves past them); a non-empty container is opened.
  Step startValue(std::size_t& pos) {
    const char c = body_[pos];
    if (c == '{' || c == '[') {
      const std::size_t inside = skipSpace(pos + 1);
      if (body_[inside] == '}' || body_[inside] == ']') {
        text_.append(c == '{' ? "{}" : "[]");
        pos = inside + 1;
        return Step::AfterValue;
      }
      text_.push_back(c);
      if (c == '{') {
        openObject(pos);
        return Step::NextMember;
      }
      stack_.push_back(Frame{});
      newLine(stack_.size());
      pos = inside;
      return Step::Value;
    }
    pos = writeScalar(pos);
    return Step::AfterValue;
  }

  Step afterElement(std::size_t& pos) {
    const std::size_t next = skipSpace(pos);
    if (body_[next] == ',') {
      text_.push_back(',');
      newLine(stack_.size());
      pos = skipSpace(next + 1);
      return Step::Value;
    }
    pos = next + 1;  // past "]"
    closeContainer(']');
    return Step::AfterValue;
  }

  Step afterMember(std::size_t pos) {
    Frame& frame = stack_.back();
    if (frame.writingLastInBody) frame.resumeAt = pos;
    return Step::NextMember;
  }

  Step nextMember(std::size_t& pos) {
    Frame& frame = stack_.back();
    if (frame.nextMember == frame.endMember) {
      // The object ends where its last member in the body is followed by "}".
      pos = skipSpace(frame.resumeAt) + 1;
      closeContainer('}');
      return Step::AfterValue;
    }
    if (frame.nextMember != frame.firstMember) text_.push_back(',');
    newLine(stack_.size());
    const std::size_t key = ObjectIndex<Offset>::keyPosition(index_.members[frame.nextMember++]);
    frame.writingLastInBody = key == frame.lastKeyInBody;
    const std::size_t colon = skipSpace(writeString(key));
    text_.append(": ");
    pos = skipSpace(colon + 1);
    return Step::Value;
  }

  void openObject(std::size_t brace) {
    const auto& object = findObject(brace);
    Frame frame;
    frame.isObject = true;
    frame.firstMember = object.firstMember;
    frame.nextMember = object.firstMember;
    frame.endMember = static_cast<std::size_t>(object.firstMember) + object.memberCount;
    for (std::size_t i = frame.firstMember; i < frame.endMember; ++i) {
      frame.lastKeyInBody =
          std::max(frame.lastKeyInBody, ObjectIndex<Offset>::keyPosition(index_.members[i]));
    }
    stack_.push_back(frame);
  }

  // Objects are mostly met in body order, so the one after the last found is
  // tried before a binary search.
  const typename ObjectIndex<Offset>::Object& findObject(std::size_t brace) {
    const auto& objects = index_.objects;
    if (nextObjectHint_ >= objects.size() || objects[nextObjectHint_].brace != brace) {
      const auto found =
          std::lower_bound(objects.begin(), objects.end(), brace,
                           [](const auto& object, std::size_t b) { return object.brace < b; });
      nextObjectHint_ = static_cast<std::size_t>(found - objects.begin());
    }
    return objects[nextObjectHint_++];
  }

  void closeContainer(char bracket) {
    stack_.pop_back();
    newLine(stack_.size());
    text_.push_back(bracket);
  }

  void newLine(std::size_t depth) {
    text_.push_back('\n');
    text_.append(2 * depth, ' ');
  }

  std::size_t writeScalar(std::size_t pos) {
    switch (body_[pos]) {
      case '"':
        return writeString(pos);
      case 't':
        text_.append("true");
        return pos + 4;
      case 'f':
        text_.append("false");
        return pos + 5;
      case 'n':
        text_.append("null");
        return pos + 4;
      default:
        return writeNumber(pos);
    }
  }

  // Writes the string whose opening quote is at pos; returns the position
  // after its closing quote.
  std::size_t writeString(std::size_t pos) {
    text_.push_back('"');
    std::size_t at = pos + 1;
    for (;;) {
      at += json::appendReescapedString(body_.substr(at), OutputBuffer::kChunk, text_);
      if (body_[at] == '"') break;
      out_.flushIfFull();
    }
    text_.push_back('"');
    return at + 1;
  }

  // A plain integer keeps the digits it was sent with, so identifiers beyond
  // 2^53 reach the user unchanged; every other number is rewritten from its
  // double.
  std::size_t writeNumber(std::size_t pos) {
    std::size_t end = pos;
    bool plainInteger = true;
    for (; end < body_.size(); ++end) {
      const char c = body_[end];
      if (c == '.' || c == 'e' || c == 'E') {
        plainInteger = false;
      } else if (!(json::detail::isDigit(c) || c == '-' || c == '+')) {
        break;
      }
    }
    const std::string_view literal = body_.substr(pos, end - pos);
    if (plainInteger) {
      text_.append(literal);
    } else {
      json::appendJsonNumber(*json::readNumber(literal), text_);
    }
    return end;
  }

  std::size_t skipSpace(std::size_t pos) const {
    while (pos < body_.size() && json::detail::isJsonSpace(body_[pos])) ++pos;
    return pos;
  }

  const std::string_view body_;
  const ObjectIndex<Offset>& index_;
  OutputBuffer& out_;
  std::string& text_;
  std::vector<Frame> stack_;
  std::size_t nextObjectHint_ = 0;
};

template <class Offset>
bool printIndented(std::string_view body, std::ostream& out) {
  ObjectIndex<Offset> index;
  {
    json::ObjectIndexBuilder<Offset> builder(body, index);
    if (!json::readJson(body, builder)) return false;
  }
  OutputBuffer buffer(out);
  PrettyWriter<Offset>(body, index, buffer).run();
  return true;
}

}  // namespace

void printJSON(std::string_view body, std::ostream& out) {
  const bool written = body.size() <= ObjectIndex<uint32_t>::kMaxBodySize
                           ? printIndented<uint32_t>(body, out)
                           : printIndented<uint64_t>(body, out);
  if (written) return;
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  out.put('\n');
}

}  // namespace viravi
