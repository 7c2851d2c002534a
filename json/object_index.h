// The one index that lets a writer show a body's objects with their members
// in key order: for every object of two or more members, where its members'
// keys stand in the body, sorted by key with repeated keys removed (the last
// in the body kept). Everything else (scalars, arrays, white space, the one
// member of a small object) is read straight from the body, so a body of
// small numbers costs no memory beyond itself; an indexed object costs two
// offsets and one more per member. The pretty printer (json.h) and the
// inline form (inline_value.h) both show objects through it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json_reader.h"
#include "json/json_scan.h"

namespace viravi::json {

/// Offsets into the body are uint32_t for bodies below 2 GiB and uint64_t
/// above. The top bit of a member entry is a flag: while the index is built
/// it marks a key that needs decoding, in the finished index the last member
/// of an object.
/// The offset type of bodies too large for uint32_t offsets. Only a machine
/// whose size_t is wider than 32 bits can hold such a body: no object is
/// larger than PTRDIFF_MAX bytes, 2 GiB - 1 where size_t has 32 bits. There
/// the wide index is not compiled at all.
using WideOffset = std::conditional_t<(sizeof(std::size_t) > sizeof(uint32_t)), uint64_t, uint32_t>;

template <class Offset>
struct ObjectIndex {
  static constexpr Offset kFlag = Offset{1} << (sizeof(Offset) * 8 - 1);
  static constexpr Offset kDecodedKeyFlag = kFlag;
  static constexpr Offset kLastMemberFlag = kFlag;

  /// Largest body the Offset type can index with the flag bit kept free.
  static constexpr std::size_t kMaxBodySize = static_cast<std::size_t>(kFlag) - 1;

  struct Object {
    Offset brace;        ///< body position of the opening "{"
    Offset firstMember;  ///< index of its first entry in members
  };

  /// Indexed objects, in body order of their "{". An object of one member is
  /// left out unless an object inside its value is indexed.
  std::vector<Object> objects;
  /// Per object: key quote positions, sorted by key, the last of a repeated key kept.
  std::vector<Offset> members;
  /// Deepest nesting of arrays and objects in the body.
  std::size_t maxDepth = 0;

  /// Body position of the opening quote of a member entry's key.
  static std::size_t keyPosition(Offset entry) { return entry & ~kFlag; }
};

/// Reader handler that fills an ObjectIndex. Members of an object wait on a
/// stack until its "}" arrives, then are sorted and moved to the index, so
/// the stack holds only the members of objects still open. With
/// TakesHugeNumbers it accepts numbers beyond a double's range, for a value
/// that was already read leniently.
template <class Offset, bool TakesHugeNumbers = false>
class ObjectIndexBuilder {
 public:
  static constexpr bool kWantsNumberValues = false;
  static constexpr bool kToleratesHugeNumbers = TakesHugeNumbers;

  // Every object opens with "{" and every member has a ":", so counting
  // those bytes bounds what the index will hold (strings may add a few).
  // Reserving that much up front avoids growing, which would briefly hold
  // the old and the new storage, both filled; reserved pages that are never
  // written cost no memory.
  ObjectIndexBuilder(std::string_view body, ObjectIndex<Offset>& index)
      : body_(body), index_(index) {
    const auto [braces, colons] = countTwoBytes(body, '{', ':');
    index_.objects.reserve(braces);
    index_.members.reserve(colons);
    pending_.reserve(colons);
  }

  void onNull() {}
  void onBool(bool) {}
  void onNumber(const NumberToken&) {}
  void onString(const StringToken&) {}
  void onBeginArray() { deeper(); }
  void onEndArray() { --depth_; }

  void onBeginObject(std::size_t brace) {
    deeper();
    open_.push_back({static_cast<Offset>(brace), kNoObject, pending_.size(), decoded_.size(),
                     decodedText_.size()});
  }

  void onKey(const StringToken& key) {
    OpenObject& object = open_.back();
    if (object.indexed == kNoObject) {
      // Recorded at its first key, which keeps index.objects in body order
      // of the braces and leaves empty objects out.
      object.indexed = index_.objects.size();
      index_.objects.push_back({object.brace, 0});
    }
    Offset entry = static_cast<Offset>(key.offset);
    if (!key.isPlainText()) {
      entry |= ObjectIndex<Offset>::kDecodedKeyFlag;
      decoded_.push_back({static_cast<Offset>(key.offset), decodedText_.size()});
      appendDecodedString(key.raw, decodedText_);
    }
    pending_.push_back(entry);
  }

  void onEndObject() {
    --depth_;
    const OpenObject object = open_.back();
    open_.pop_back();
    if (object.indexed != kNoObject) {
      // An object of one member needs no entry: its key follows its "{". It
      // keeps the entry it took at its first key only when objects inside
      // its value took entries after it, for the entries stay in body order.
      const bool single = pending_.size() - object.pendingBase == 1;
      if (single && object.indexed + 1 == index_.objects.size()) {
        index_.objects.pop_back();
      } else {
        moveToIndex(object);
      }
    }
    pending_.resize(object.pendingBase);
    // Decoded keys serve only the sort of their own object.
    decoded_.resize(object.decodedBase);
    decodedText_.resize(object.decodedTextBase);
  }

 private:
  static constexpr std::size_t kNoObject = static_cast<std::size_t>(-1);

  void deeper() { index_.maxDepth = std::max(index_.maxDepth, ++depth_); }

  struct OpenObject {
    Offset brace;
    std::size_t indexed;  ///< position in index.objects, or kNoObject while it has no member
    std::size_t pendingBase;
    std::size_t decodedBase;
    std::size_t decodedTextBase;
  };

  struct DecodedKey {
    Offset keyPosition;
    std::size_t textStart;  ///< into decodedText_; the text runs to the next one's start
  };

  // A member entry with the first eight bytes of its key in front, as a
  // big-endian number: most comparisons are settled by the number alone.
  struct KeyedEntry {
    uint64_t prefix;
    Offset entry;
  };

  // Objects up to this many members are sorted by KeyedEntry; larger ones
  // by entry alone, so that sorting a huge object needs no extra memory of
  // its size.
  static constexpr std::size_t kKeyedSortLimit = 4096;

  void moveToIndex(const OpenObject& object) {
    auto& indexed = index_.objects[object.indexed];
    indexed.firstMember = static_cast<Offset>(index_.members.size());
    if (pending_.size() - object.pendingBase <= kKeyedSortLimit) {
      moveKeyedToIndex(object.pendingBase);
    } else {
      movePlainToIndex(object.pendingBase);
    }
    index_.members.back() |= ObjectIndex<Offset>::kLastMemberFlag;
  }

  // Ties go by body position, so the last of a repeated key ends each run of
  // equal keys and is the one kept.
  bool before(Offset a, Offset b) const {
    const int order = compareKeys(a, b);
    return order != 0 ? order < 0
                      : ObjectIndex<Offset>::keyPosition(a) < ObjectIndex<Offset>::keyPosition(b);
  }

  void moveKeyedToIndex(std::size_t base) {
    keyed_.clear();
    for (std::size_t i = base; i < pending_.size(); ++i) {
      keyed_.push_back({keyPrefix(pending_[i]), pending_[i]});
    }
    const auto keyedBefore = [this](const KeyedEntry& a, const KeyedEntry& b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : before(a.entry, b.entry);
    };
    if (!std::is_sorted(keyed_.begin(), keyed_.end(), keyedBefore)) {
      std::sort(keyed_.begin(), keyed_.end(), keyedBefore);
    }
    for (std::size_t i = 0; i < keyed_.size(); ++i) {
      const bool repeated = i + 1 < keyed_.size() && keyed_[i].prefix == keyed_[i + 1].prefix &&
                            compareKeys(keyed_[i].entry, keyed_[i + 1].entry) == 0;
      if (!repeated) index_.members.push_back(keyed_[i].entry & ~ObjectIndex<Offset>::kFlag);
    }
  }

  void movePlainToIndex(std::size_t base) {
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto last = pending_.end();
    const auto entryBefore = [this](Offset a, Offset b) { return before(a, b); };
    if (!std::is_sorted(first, last, entryBefore)) std::sort(first, last, entryBefore);
    for (auto it = first; it != last; ++it) {
      if (it + 1 != last && compareKeys(*it, *(it + 1)) == 0) continue;
      index_.members.push_back(*it & ~ObjectIndex<Offset>::kFlag);
    }
  }

  uint64_t keyPrefix(Offset entry) const {
    const std::size_t start = ObjectIndex<Offset>::keyPosition(entry) + 1;
    if (std::endian::native == std::endian::little &&
        (entry & ObjectIndex<Offset>::kDecodedKeyFlag) == 0 && body_.size() - start >= 8) {
      // Eight bytes at once; the first quote among them ends the key.
      uint64_t bytes;
      std::memcpy(&bytes, body_.data() + start, 8);
      constexpr uint64_t kOnes = 0x0101010101010101;
      const uint64_t quotes = bytes ^ (kOnes * '"');
      const uint64_t quoteMarks = (quotes - kOnes) & ~quotes & (kOnes * 0x80);
      if (quoteMarks == 0) return __builtin_bswap64(bytes);
      const int length = __builtin_ctzll(quoteMarks) / 8;
      return length == 0 ? 0 : __builtin_bswap64(bytes) & (~uint64_t{0} << (64 - 8 * length));
    }
    const std::string_view text = keyText(entry);
    uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    }
    return prefix;
  }

  int compareKeys(Offset a, Offset b) const {
    constexpr Offset kFlag = ObjectIndex<Offset>::kDecodedKeyFlag;
    if (((a | b) & kFlag) == 0) return compareRawKeys(a, b);
    const int order = keyText(a).compare(keyText(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

  // Keys that are plain text compare straight from the body: no backslash
  // occurs in them, so the first quote ends each.
  int compareRawKeys(Offset a, Offset b) const {
    const auto* x = reinterpret_cast<const unsigned char*>(body_.data()) + a + 1;
    const auto* y = reinterpret_cast<const unsigned char*>(body_.data()) + b + 1;
    for (;; ++x, ++y) {
      const bool xEnds = *x == '"';
      const bool yEnds = *y == '"';
      if (xEnds || yEnds) return xEnds == yEnds ? 0 : (xEnds ? -1 : 1);
      if (*x != *y) return *x < *y ? -1 : 1;
    }
  }

  std::string_view keyText(Offset entry) const {
    const std::size_t position = ObjectIndex<Offset>::keyPosition(entry);
    if ((entry & ObjectIndex<Offset>::kDecodedKeyFlag) == 0) {
      const std::size_t start = position + 1;
      return body_.substr(start, body_.find('"', start) - start);
    }
    const auto found =
        std::lower_bound(decoded_.begin(), decoded_.end(), position,
                         [](const DecodedKey& key, std::size_t p) { return key.keyPosition < p; });
    const std::size_t end =
        found + 1 == decoded_.end() ? decodedText_.size() : (found + 1)->textStart;
    return std::string_view(decodedText_).substr(found->textStart, end - found->textStart);
  }

  const std::string_view body_;
  ObjectIndex<Offset>& index_;
  std::vector<OpenObject> open_;
  std::vector<Offset> pending_;
  std::vector<KeyedEntry> keyed_;
  std::vector<DecodedKey> decoded_;
  std::string decodedText_;
  std::size_t depth_ = 0;
};

/// Where a writer stands in one object while it shows the members in key
/// order. A writer keeps one for each object it has open.
struct MemberWalk {
  std::size_t searchFrom = 0;  ///< first index.objects entry that can lie inside the object
  std::size_t first = 0;       ///< the object's entries in index.members: [first, end)
  std::size_t next = 0;        ///< the entry of the member due
  std::size_t end = 0;
  std::size_t lastKeyInBody = 0;   ///< key position of the member that stands last in the body
  std::size_t closeFrom = 0;       ///< body position just after that member's value, once shown
  bool indexed = false;            ///< false: an object of one member, whose key is lastKeyInBody
  bool showingLastInBody = false;  ///< the member being shown is the last in the body

  bool atFirst() const { return next == first; }
  bool done() const { return next == end; }
  /// Tells the walk that the value of the member being shown ends at pos.
  /// Once all are shown, the object's "}" is the first byte from closeFrom
  /// on that is no white space.
  void valueEnded(std::size_t pos) {
    if (showingLastInBody) closeFrom = pos;
  }
};

/// The index as a writer reads it while walking the body: finds each object
/// it opens and hands out that object's keys in key order. The objects
/// inside a value follow the enclosing object's own entry closely, and in
/// body order they follow the last one found, so the search gallops forward
/// from the nearer of the two.
template <class Offset>
class KeyOrder {
 public:
  explicit KeyOrder(const ObjectIndex<Offset>& index) : index_(index) {}

  /// Starts the walk of the object whose "{" is at brace and whose first
  /// member's key is at firstKey. searchFrom is that of the walk of the
  /// innermost object around it (0 at the top).
  MemberWalk open(std::size_t brace, std::size_t firstKey, std::size_t searchFrom) {
    const auto& objects = index_.objects;
    std::size_t low = searchFrom;
    if (hint_ > low && hint_ < objects.size() && objects[hint_].brace <= brace) low = hint_;
    std::size_t high = low;
    for (std::size_t step = 1; high < objects.size() && objects[high].brace < brace; step *= 2) {
      low = high + 1;
      high += step;
    }
    const auto found = static_cast<std::size_t>(
        std::lower_bound(
            objects.begin() + static_cast<std::ptrdiff_t>(low),
            objects.begin() + static_cast<std::ptrdiff_t>(std::min(high + 1, objects.size())),
            brace, [](const auto& object, std::size_t b) { return object.brace < b; }) -
        objects.begin());
    MemberWalk walk;
    walk.indexed = found < objects.size() && objects[found].brace == brace;
    hint_ = found + walk.indexed;
    walk.searchFrom = hint_;
    if (!walk.indexed) {
      walk.end = 1;
      walk.lastKeyInBody = firstKey;
      return walk;
    }
    walk.first = objects[found].firstMember;
    walk.next = walk.first;
    for (std::size_t i = walk.first;; ++i) {
      const Offset entry = index_.members[i];
      walk.lastKeyInBody = std::max(walk.lastKeyInBody, ObjectIndex<Offset>::keyPosition(entry));
      if ((entry & ObjectIndex<Offset>::kLastMemberFlag) != 0) {
        walk.end = i + 1;
        break;
      }
    }
    return walk;
  }

  /// The key position of the member due, which the walk then passes.
  std::size_t nextKey(MemberWalk& walk) const {
    const std::size_t key = walk.indexed
                                ? ObjectIndex<Offset>::keyPosition(index_.members[walk.next])
                                : walk.lastKeyInBody;
    ++walk.next;
    walk.showingLastInBody = key == walk.lastKeyInBody;
    return key;
  }

 private:
  const ObjectIndex<Offset>& index_;
  std::size_t hint_ = 0;
};

/// Indexes body, of at most ObjectIndex<Offset>::kMaxBodySize bytes, as it
/// reads it; false when the body is not JSON.
template <class Offset, bool TakesHugeNumbers = false>
bool buildObjectIndex(std::string_view body, ObjectIndex<Offset>& index) {
  ObjectIndexBuilder<Offset, TakesHugeNumbers> builder(body, index);
  return readJson(body, builder);
}

}  // namespace viravi::json
