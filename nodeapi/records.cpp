// Lenient reading of the four replies that have layouts of their own, member
// by member over the body. A member whose key names a field, letter case
// aside, sets that field when its value has the field's kind; null and values
// of another kind leave the field as it was. Nothing in a reply is ever an
// error.
#include "nodeapi/records.h"

#include <initializer_list>

#include "json/json_number.h"
#include "json/json_text.h"
#include "text/unicode.h"

namespace viravi::nodeapi {
namespace {

using json::JsonWalk;
using json::Kind;

/// No escape spells more than one character in 12 bytes (a surrogate
/// pair), so a longer key has more characters than any field name.
constexpr std::size_t kLongestNameKey = 12 * 16;
/// The most bytes such a key decodes to: a byte that is not UTF-8 becomes three.
constexpr std::size_t kKeyScratch = 3 * kLongestNameKey + 8;

/// The decoded text of a key, when it is short enough to name a field;
/// scratch holds it when it needs decoding. A scratch with room for
/// kKeyScratch bytes never grows here.
std::optional<std::string_view> shortKey(std::string_view raw, std::string& scratch) {
  if (raw.size() > kLongestNameKey) return std::nullopt;
  if (raw.find('\\') == std::string_view::npos && text::unicode::isValidUtf8(raw)) return raw;
  scratch.clear();
  json::appendDecodedString(raw, scratch);
  return std::string_view(scratch);
}

/// Which of `names` a key names, regardless of letter case: its index, or
/// names.size() for none.
std::size_t fieldOf(std::string_view raw, std::initializer_list<std::string_view> names,
                    std::string& scratch) {
  const auto key = shortKey(raw, scratch);
  std::size_t index = 0;
  if (key) {
    for (const std::string_view name : names) {
      if (text::unicode::equalsFoldedAscii(*key, name)) break;
      ++index;
    }
  } else {
    index = names.size();
  }
  return index;
}

/// Whether a key is exactly `name`, once decoded.
bool keyIs(std::string_view raw, std::string_view name, std::string& scratch) {
  const auto key = shortKey(raw, scratch);
  return key && *key == name;
}

void takeText(const JsonWalk& walk, std::size_t value, ReplyText& target) {
  if (walk.kindAt(value) == Kind::String) target.raw = walk.stringAt(value);
}

/// Only whole numbers in plain digits that fit: 12.5, 3.0 and 1e3 change nothing.
void takeInteger(const JsonWalk& walk, std::size_t value, int64_t& target) {
  if (walk.kindAt(value) != Kind::Number) return;
  if (const auto n = json::readPlainInt64(walk.numberAt(value))) target = *n;
}

/// A list takes an array; null empties it.
void takeTexts(const JsonWalk& walk, std::size_t value, ReplyTexts& target) {
  const Kind kind = walk.kindAt(value);
  if (kind == Kind::Null) target.array.reset();
  if (kind == Kind::Array) target.array = value;
}

/// `dht_stats`: an object adds its members to those seen before (a repeated
/// key keeps its last value), null removes them all, anything else changes
/// nothing. Only the three entries shown are kept; their keys match exactly.
void takeDhtStats(const JsonWalk& walk, std::size_t value, StatusReply& status,
                  std::string& scratch) {
  const Kind kind = walk.kindAt(value);
  if (kind == Kind::Null) {
    status.putCount.reset();
    status.getCount.reset();
    status.queryCount.reset();
  }
  if (kind != Kind::Object) return;
  walk.forEachMember(value, [&](std::string_view key, std::size_t entry) {
    if (keyIs(key, "PutCount", scratch)) status.putCount = entry;
    if (keyIs(key, "GetCount", scratch)) status.getCount = entry;
    if (keyIs(key, "QueryCount", scratch)) status.queryCount = entry;
  });
}

/// `mail_stats`: any value but null makes the record present (with zero
/// counters until an object sets them); null makes it absent.
void takeMailStats(const JsonWalk& walk, std::size_t value, std::optional<MailStats>& target,
                   std::string& scratch) {
  const Kind kind = walk.kindAt(value);
  if (kind == Kind::Null) {
    target.reset();
    return;
  }
  if (!target) target.emplace();
  if (kind != Kind::Object) return;
  walk.forEachMember(value, [&](std::string_view key, std::size_t counter) {
    switch (fieldOf(key, {"total_messages", "store_count", "fetch_count"}, scratch)) {
      case 0:
        return takeInteger(walk, counter, target->totalMessages);
      case 1:
        return takeInteger(walk, counter, target->storeCount);
      case 2:
        return takeInteger(walk, counter, target->fetchCount);
    }
  });
}

/// The walk of a body whose top-level value reads leniently and is of the
/// wanted kind.
std::optional<JsonWalk> topLevel(std::string_view body, Kind wanted) {
  if (!json::readsLeniently(body)) return std::nullopt;
  const JsonWalk walk(body);
  if (walk.kindAt(walk.top()) != wanted) return std::nullopt;
  return walk;
}

}  // namespace

StatusReply readStatusReply(std::string_view body) {
  StatusReply status;
  const auto walk = topLevel(body, Kind::Object);
  if (!walk) return status;
  std::string scratch;
  walk->forEachMember(walk->top(), [&](std::string_view key, std::size_t value) {
    switch (fieldOf(
        key,
        {"status", "uptime", "peer_count", "group_count", "timestamp", "dht_stats", "mail_stats"},
        scratch)) {
      case 0:
        return takeText(*walk, value, status.status);
      case 1:
        return takeInteger(*walk, value, status.uptime);
      case 2:
        return takeInteger(*walk, value, status.peerCount);
      case 3:
        return takeInteger(*walk, value, status.groupCount);
      case 4:
        return takeInteger(*walk, value, status.timestamp);
      case 5:
        return takeDhtStats(*walk, value, status, scratch);
      case 6:
        return takeMailStats(*walk, value, status.mailStats, scratch);
    }
  });
  return status;
}

IdentityReply readIdentityReply(std::string_view body) {
  IdentityReply identity;
  const auto walk = topLevel(body, Kind::Object);
  if (!walk) return identity;
  std::string scratch;
  walk->forEachMember(walk->top(), [&](std::string_view key, std::size_t value) {
    switch (fieldOf(key, {"did", "peer_id", "name", "capabilities"}, scratch)) {
      case 0:
        return takeText(*walk, value, identity.did);
      case 1:
        return takeText(*walk, value, identity.peerId);
      case 2:
        return takeText(*walk, value, identity.name);
      case 3:
        return takeTexts(*walk, value, identity.capabilities);
    }
  });
  return identity;
}

PeersReply readPeersReply(std::string_view body) {
  PeersReply peers;
  const auto walk = topLevel(body, Kind::Object);
  if (!walk) return peers;
  std::string scratch;
  walk->forEachMember(walk->top(), [&](std::string_view key, std::size_t value) {
    switch (fieldOf(key, {"count", "peers"}, scratch)) {
      case 0:
        return takeInteger(*walk, value, peers.count);
      case 1:
        return takeTexts(*walk, value, peers.peers);
    }
  });
  return peers;
}

GroupList::GroupList(std::string_view body) : walk_(body) {
  keyScratch_.reserve(kKeyScratch);
  if (!topLevel(body, Kind::Array)) return;
  walk_.forEachElement(walk_.top(), [this](std::size_t) { ++size_; });
}

GroupSummary GroupList::groupAt(std::size_t element) const {
  GroupSummary group;
  if (walk_.kindAt(element) != Kind::Object) return group;
  walk_.forEachMember(element, [&](std::string_view key, std::size_t value) {
    switch (fieldOf(key, {"group_id", "name", "members", "created_at"}, keyScratch_)) {
      case 0:
        return takeText(walk_, value, group.groupId);
      case 1:
        return takeText(walk_, value, group.name);
      case 2:
        return takeInteger(walk_, value, group.members);
      case 3:
        return takeInteger(walk_, value, group.createdAt);
    }
  });
  return group;
}

bool hasItems(std::string_view body, ReplyTexts texts) {
  if (!texts.array) return false;
  const JsonWalk walk(body);
  return body[walk.skipSpace(*texts.array + 1)] != ']';
}

std::string decoded(ReplyText text) {
  std::string out;
  json::appendDecodedString(text.raw, out);
  return out;
}

}  // namespace viravi::nodeapi
