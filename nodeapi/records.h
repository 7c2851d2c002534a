// The node's replies that viravi reads fields from (status, identity, peers,
// groups), read leniently and straight from the body: a record here holds
// positions in the body and the few integers a layout shows, never a copy of
// the body or a tree of it, so a reply of any shape costs little memory
// beyond the body itself.
//
// Leniency: keys match fields regardless of letter case and the members of
// an object apply one after another in body order, so among members naming
// the same field the last one of the field's kind wins; null and values of
// another kind leave a field as it was; a body that is not JSON, or not of
// the record's kind, leaves every field empty. Integers come only from plain
// whole numbers that fit in 64 bits. No decoding error is ever reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_walk.h"

namespace viravi::nodeapi {

/// A text of the reply as its bytes stand between the quotes, escapes
/// undecoded; empty for an empty or missing text.
struct ReplyText {
  std::string_view raw;
};

/// A list of texts of the reply: the position of its array, if any.
struct ReplyTexts {
  std::optional<std::size_t> array;
};

struct MailStats {
  int64_t totalMessages = 0;
  int64_t storeCount = 0;
  int64_t fetchCount = 0;
};

struct StatusReply {
  ReplyText status;
  int64_t uptime = 0;
  int64_t peerCount = 0;
  int64_t groupCount = 0;
  int64_t timestamp = 0;
  /// Positions of the values of the `dht_stats` entries shown, when present.
  std::optional<std::size_t> putCount, getCount, queryCount;
  std::optional<MailStats> mailStats;  ///< present when the reply gave any value but null
};

struct IdentityReply {
  ReplyText did;
  ReplyText peerId;
  ReplyText name;
  ReplyTexts capabilities;
};

struct PeersReply {
  int64_t count = 0;
  ReplyTexts peers;
};

struct GroupSummary {
  ReplyText groupId;
  ReplyText name;
  int64_t members = 0;
  int64_t createdAt = 0;
};

/// The status reply; every field empty when the body is not a JSON object.
StatusReply readStatusReply(std::string_view body);
/// The identity reply; every field empty when the body is not a JSON object.
IdentityReply readIdentityReply(std::string_view body);
/// The peers reply; every field empty when the body is not a JSON object.
PeersReply readPeersReply(std::string_view body);

/// The group list reply: one group per array element, whatever its kind (an
/// element that is no object is a group with every field empty); no groups
/// when the body is not a JSON array.
class GroupList {
 public:
  explicit GroupList(std::string_view body);
  std::size_t size() const { return size_; }
  /// Calls visit(group) for each group in reply order.
  template <class Visit>
  void forEach(Visit visit) const {
    if (size_ == 0) return;
    walk_.forEachElement(walk_.top(), [&](std::size_t element) { visit(groupAt(element)); });
  }

 private:
  GroupSummary groupAt(std::size_t element) const;
  json::JsonWalk walk_;
  std::size_t size_ = 0;
  /// Room to decode a key that may name a field, taken before any group is
  /// visited: visiting the groups allocates nothing.
  mutable std::string keyScratch_;
};

/// Calls visit(item) for each item of a list of texts in reply order; an
/// item that is no text is an empty text.
template <class Visit>
void forEachText(std::string_view body, ReplyTexts texts, Visit visit) {
  if (!texts.array) return;
  const json::JsonWalk walk(body);
  walk.forEachElement(*texts.array, [&](std::size_t item) {
    visit(ReplyText{walk.kindAt(item) == json::Kind::String ? walk.stringAt(item) : ""});
  });
}

/// Whether a list of texts has at least one item.
bool hasItems(std::string_view body, ReplyTexts texts);

/// The decoded text.
std::string decoded(ReplyText text);

}  // namespace viravi::nodeapi
