// The "%v" rendering in two steps over the value's bytes, like the pretty
// output: the reader indexes the keys of every object with two or more
// members, sorted; the writer then walks the value, jumping from member to
// member in key order. An object with a single member needs no entry (its
// key follows its brace), so the index stays within the value's size
// whatever its shape: an indexed object of m members takes 4 + 4m bytes and
// stands in at least 5m + 2 bytes of the body.
#include "commands/format_value.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <type_traits>
#include <vector>

#include "json/json.h"
#include "json/json_number.h"
#include "json/json_reader.h"
#include "json/json_scan.h"
#include "json/json_walk.h"

namespace viravi::commands {

class VerbValue::Writer {
 public:
  virtual ~Writer() = default;
  virtual void write(json::OutputBuffer& out) const = 0;
};

namespace {

using json::JsonWalk;

/// Orders the strings whose opening quotes are at a and b by their decoded
/// texts. Keys are mostly plain ASCII, compared here byte by byte up to the
/// closing quote, without looking for it first; only where a byte needs
/// decoding are the rests of both decoded.
int compareStringsAt(const JsonWalk& walk, std::size_t a, std::size_t b) {
  const std::string_view body = walk.body();
  const auto needsCare = [](unsigned char c) { return c == '"' || c == '\\' || c >= 0x80; };
  for (std::size_t i = 1;; ++i) {
    const auto x = static_cast<unsigned char>(body[a + i]);
    const auto y = static_cast<unsigned char>(body[b + i]);
    const bool carefulX = needsCare(x);
    const bool carefulY = needsCare(y);
    if (!carefulX && !carefulY) {
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    if (x == '"' && y == '"') return 0;
    if (x == '"' && !carefulY) return -1;
    if (y == '"' && !carefulX) return 1;
    // What came before is the same plain ASCII in both, decoded as it is.
    return json::compareDecoded(walk.stringAt(a).substr(i - 1), walk.stringAt(b).substr(i - 1));
  }
}

/// For every object of the value with two or more members: the position of
/// its first key in the body, then the positions of its other keys sorted
/// by key (equal keys in body order), the last entry flagged.
template <class Offset>
struct KeyIndex {
  static constexpr Offset kLast = Offset{1} << (sizeof(Offset) * 8 - 1);
  std::vector<Offset> entries;
  /// Where each object's entries begin, in body order of the objects.
  std::vector<Offset> objects;
  std::size_t maxDepth = 0;
};

/// Reader handler that fills a KeyIndex. The keys of an object wait on a
/// stack until its "}" arrives.
template <class Offset>
class KeyIndexBuilder {
 public:
  static constexpr bool kWantsNumberValues = false;
  static constexpr bool kToleratesHugeNumbers = true;

  // Every member has a ":", so counting those bounds what the stacks will
  // hold; reserving it up front avoids growing, which would briefly hold the
  // old and the new storage. Reserved pages never written cost nothing.
  KeyIndexBuilder(std::string_view value, KeyIndex<Offset>& index) : walk_(value), index_(index) {
    const std::size_t colons = json::countTwoBytes(value, ':', ':').first;
    pending_.reserve(colons);
    index_.entries.reserve(colons);
  }

  void onNull() {}
  void onBool(bool) {}
  void onNumber(const json::NumberToken&) {}
  void onString(const json::StringToken&) {}
  void onBeginArray() { deeper(); }
  void onEndArray() { --depth_; }
  void onBeginObject(std::size_t) {
    deeper();
    open_.push_back(pending_.size());
  }
  void onKey(const json::StringToken& key) { pending_.push_back(static_cast<Offset>(key.offset)); }
  void onEndObject() {
    --depth_;
    const std::size_t first = open_.back();
    open_.pop_back();
    const auto begin = pending_.begin() + static_cast<std::ptrdiff_t>(first);
    if (pending_.end() - begin >= 2) {
      std::sort(begin + 1, pending_.end(), [this](Offset a, Offset b) {
        const int order = compareStringsAt(walk_, a, b);
        return order != 0 ? order < 0 : a < b;
      });
      index_.objects.push_back(static_cast<Offset>(index_.entries.size()));
      index_.entries.insert(index_.entries.end(), begin, pending_.end());
      index_.entries.back() |= KeyIndex<Offset>::kLast;
    }
    pending_.erase(begin, pending_.end());
  }

  /// Objects close inner first; the writer looks them up in body order.
  void finish() {
    std::sort(index_.objects.begin(), index_.objects.end(),
              [this](Offset a, Offset b) { return index_.entries[a] < index_.entries[b]; });
  }

 private:
  void deeper() { index_.maxDepth = std::max(index_.maxDepth, ++depth_); }

  const JsonWalk walk_;
  KeyIndex<Offset>& index_;
  std::vector<Offset> pending_;
  std::vector<std::size_t> open_;
  std::size_t depth_ = 0;
};

/// Writes a value that KeyIndexBuilder indexed, without recursion.
template <class Offset>
class VerbWriter final : public VerbValue::Writer {
 public:
  explicit VerbWriter(std::string_view value) : walk_(value) {
    KeyIndexBuilder<Offset> builder(value, index_);
    json::readJson(value, builder);  // read leniently as part of the body before
    builder.finish();
    stack_.reserve(index_.maxDepth + 1);
    number_.reserve(64);
  }

  void write(json::OutputBuffer& out) const override {
    stack_.clear();
    std::size_t pos = 0;
    for (;;) {
      bool opened = false;
      pos = startValue(pos, opened, out);
      if (opened) continue;
      // After a whole value: close what ends here, until a value is due.
      for (bool due = false; !due;) {
        if (stack_.empty()) return;
        due = stack_.back().object ? nextMember(pos, out) : nextElement(pos, out);
      }
    }
  }

 private:
  static constexpr Offset kLast = KeyIndex<Offset>::kLast;
  static constexpr std::size_t kSingle = static_cast<std::size_t>(-1);

  struct Frame {
    bool object = false;
    std::size_t entries = kSingle;  ///< object: its first index entry, kSingle for one member
    std::size_t count = 0;          ///< object: its index entries
    std::size_t insertAt = 0;       ///< object: where its first key falls among the sorted rest
    std::size_t next = 0;           ///< object: position in key order of the member due
    std::size_t lastInBody = 0;     ///< object: key position of its last member in the body
    std::size_t resumeAt = 0;       ///< object: body position after that member's value
    bool writingLastInBody = false;
  };

  std::string_view keyAt(std::size_t quote) const { return walk_.stringAt(quote); }
  std::size_t entry(std::size_t at) const { return index_.entries[at] & ~kLast; }

  /// The key position of a multi-member object's member in key order.
  std::size_t keyInOrder(const Frame& frame, std::size_t k) const {
    if (k == frame.insertAt) return entry(frame.entries);
    return entry(frame.entries + (k < frame.insertAt ? k + 1 : k));
  }

  /// Writes the value at pos if it is a scalar or an empty container and
  /// returns the position after it; opens a container otherwise (opened)
  /// and returns the position of its first value.
  std::size_t startValue(std::size_t pos, bool& opened, json::OutputBuffer& out) const {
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
        stack_.push_back(Frame{});
        return inside;
      }
      out.appendLiteral("map[");
      return openObject(inside, out);
    }
    switch (walk_.kindAt(pos)) {
      case json::Kind::String:
        json::writeDecodedString(walk_.stringAt(pos), out);
        break;
      case json::Kind::True:
        out.appendLiteral("true");
        break;
      case json::Kind::False:
        out.appendLiteral("false");
        break;
      case json::Kind::Null:
        out.appendLiteral("<nil>");
        break;
      case json::Kind::Number:
        number_.clear();
        json::appendVerbNumber(*json::readNumber(walk_.numberAt(pos)), number_);
        out.append(number_);
        break;
      default:
        break;
    }
    return walk_.end(pos);
  }

  /// Opens the object whose first key is at firstKey; writes that member's
  /// key and returns the position of its value.
  std::size_t openObject(std::size_t firstKey, json::OutputBuffer& out) const {
    Frame frame;
    frame.object = true;
    const auto found =
        std::lower_bound(index_.objects.begin(), index_.objects.end(), firstKey,
                         [this](Offset object, std::size_t key) { return entry(object) < key; });
    if (found == index_.objects.end() || entry(*found) != firstKey) {
      stack_.push_back(frame);  // a single member
      return writeKey(firstKey, out);
    }
    frame.entries = *found;
    for (std::size_t at = frame.entries;; ++at) {
      frame.lastInBody = std::max(frame.lastInBody, entry(at));
      if ((index_.entries[at] & kLast) != 0) {
        frame.count = at - frame.entries + 1;
        break;
      }
    }
    // The first key precedes every equal key in body order, so it goes
    // before the first of the sorted rest that is not smaller.
    std::size_t low = 0;
    std::size_t high = frame.count - 1;
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      if (compareStringsAt(walk_, entry(frame.entries + 1 + mid), firstKey) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    frame.insertAt = low;
    stack_.push_back(frame);
    return beginMember(out);
  }

  /// Writes the next member of the object on top that survives (the last
  /// of equal keys) up to its value, whose position it returns.
  std::size_t beginMember(json::OutputBuffer& out) const {
    Frame& frame = stack_.back();
    while (frame.next + 1 < frame.count &&
           compareStringsAt(walk_, keyInOrder(frame, frame.next),
                            keyInOrder(frame, frame.next + 1)) == 0) {
      ++frame.next;
    }
    const std::size_t key = keyInOrder(frame, frame.next++);
    frame.writingLastInBody = key == frame.lastInBody;
    return writeKey(key, out);
  }

  /// Writes "key:" for the key at quote; returns the position of its value.
  std::size_t writeKey(std::size_t quote, json::OutputBuffer& out) const {
    json::writeDecodedString(keyAt(quote), out);
    out.appendLiteral(":");
    const std::size_t colon = walk_.skipSpace(walk_.closingQuote(quote) + 1);
    return walk_.skipSpace(colon + 1);
  }

  /// After an element at pos ended: true with pos at the next element, or
  /// false after closing the array (pos past it).
  bool nextElement(std::size_t& pos, json::OutputBuffer& out) const {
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
  bool nextMember(std::size_t& pos, json::OutputBuffer& out) const {
    Frame& frame = stack_.back();
    if (frame.entries == kSingle) {
      pos = walk_.skipSpace(pos) + 1;  // past "}"
    } else {
      if (frame.writingLastInBody) frame.resumeAt = pos;
      if (frame.next < frame.count) {
        out.appendLiteral(" ");
        pos = beginMember(out);
        return true;
      }
      pos = walk_.skipSpace(frame.resumeAt) + 1;
    }
    stack_.pop_back();
    out.appendLiteral("]");
    return false;
  }

  const JsonWalk walk_;
  KeyIndex<Offset> index_;
  mutable std::vector<Frame> stack_;
  mutable std::string number_;
};

}  // namespace

VerbValue::VerbValue(std::string_view body, std::size_t pos) {
  const JsonWalk walk(body);
  const std::string_view value = body.substr(pos, walk.end(pos) - pos);
  // Offsets into the value, with the top bit kept for the last-entry flag.
  // Wider ones serve values of 2 GiB and more, which only a machine whose
  // size_t is wider can hold: no object is larger than PTRDIFF_MAX bytes,
  // 2 GiB - 1 where size_t has 32 bits. There they are not compiled at all.
  using WideOffset =
      std::conditional_t<(sizeof(std::size_t) > sizeof(uint32_t)), uint64_t, uint32_t>;
  if (value.size() < (std::size_t{1} << 31)) {
    writer_ = std::make_unique<VerbWriter<uint32_t>>(value);
  } else {
    writer_ = std::make_unique<VerbWriter<WideOffset>>(value);
  }
}

VerbValue::~VerbValue() = default;

void VerbValue::write(json::OutputBuffer& out) const {
  writer_->write(out);
}

std::string formatValue(std::string_view body, std::optional<std::size_t> pos) {
  if (!pos) return "<nil>";
  std::ostringstream text;
  {
    const VerbValue value(body, *pos);
    json::OutputBuffer out(text);
    value.write(out);
  }
  return text.str();
}

}  // namespace viravi::commands
