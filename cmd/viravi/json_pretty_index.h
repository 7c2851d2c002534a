// What printJSON needs to know about a body beyond its bytes: for every
// non-empty object, where its members' keys stand, sorted by key with
// repeated keys removed. Everything else (scalars, arrays, white space) is
// written straight from the body, so a body of small numbers costs no memory
// beyond itself; an object member costs one offset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"

namespace viravi::json {

/// Offsets into the body are uint32_t for bodies below 2 GiB and uint64_t
/// above; the top bit of a member entry marks a key that needs decoding.
template <class Offset>
struct ObjectIndex {
  static constexpr Offset kDecodedKeyFlag = Offset{1} << (sizeof(Offset) * 8 - 1);

  /// Largest body the Offset type can index with the flag bit kept free.
  static constexpr std::size_t kMaxBodySize = static_cast<std::size_t>(kDecodedKeyFlag) - 1;

  struct Object {
    Offset brace;        ///< body position of the opening "{"
    Offset firstMember;  ///< index of its first entry in members
    Offset memberCount;
  };

  std::vector<Object> objects;  ///< non-empty objects, in body order of their "{"
  std::vector<Offset>
      members;  ///< per object: key quote positions, sorted by key, last repeat kept

  /// Body position of the opening quote of a member entry's key.
  static std::size_t keyPosition(Offset entry) { return entry & ~kDecodedKeyFlag; }
};

/// Reader handler that fills an ObjectIndex. Members of an object wait on a
/// stack until its "}" arrives, then are sorted and moved to the index, so
/// the stack holds only the members of objects still open.
template <class Offset>
class ObjectIndexBuilder {
 public:
  static constexpr bool kWantsNumberValues = false;

  ObjectIndexBuilder(std::string_view body, ObjectIndex<Offset>& index)
      : body_(body), index_(index) {}

  void onNull() {}
  void onBool(bool) {}
  void onNumber(const NumberToken&) {}
  void onString(const StringToken&) {}
  void onBeginArray() {}
  void onEndArray() {}

  void onBeginObject(std::size_t brace) {
    open_.push_back({static_cast<Offset>(brace), kNoObject, pending_.size(), decoded_.size(),
                     decodedText_.size()});
  }

  void onKey(const StringToken& key) {
    OpenObject& object = open_.back();
    if (object.indexed == kNoObject) {
      // Recorded at its first key, which keeps index.objects in body order
      // of the braces and leaves empty objects out.
      object.indexed = index_.objects.size();
      index_.objects.push_back({object.brace, 0, 0});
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
    const OpenObject object = open_.back();
    open_.pop_back();
    if (object.indexed != kNoObject) moveToIndex(object);
    pending_.resize(object.pendingBase);
    // Decoded keys serve only the sort of their own object.
    decoded_.resize(object.decodedBase);
    decodedText_.resize(object.decodedTextBase);
  }

 private:
  static constexpr std::size_t kNoObject = static_cast<std::size_t>(-1);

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

  void moveToIndex(const OpenObject& object) {
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(object.pendingBase);
    const auto last = pending_.end();
    // Ties go by body position so that the last of a repeated key ends each run.
    const auto before = [this](Offset a, Offset b) {
      const int order = compareKeys(a, b);
      return order != 0 ? order < 0
                        : ObjectIndex<Offset>::keyPosition(a) < ObjectIndex<Offset>::keyPosition(b);
    };
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
    auto& entry = index_.objects[object.indexed];
    entry.firstMember = static_cast<Offset>(index_.members.size());
    for (auto it = first; it != last; ++it) {
      if (it + 1 != last && compareKeys(*it, *(it + 1)) == 0) continue;
      index_.members.push_back(*it);
    }
    entry.memberCount = static_cast<Offset>(index_.members.size() - entry.firstMember);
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
  std::vector<DecodedKey> decoded_;
  std::string decodedText_;
};

}  // namespace viravi::json
