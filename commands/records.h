// The four replies that viravi renders with layouts of its own, decoded
// leniently: missing or ill-kinded values leave fields empty and no decoding
// error is ever reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace viravi::commands {

struct MailStats {
  int64_t totalMessages = 0;
  int64_t storeCount = 0;
  int64_t fetchCount = 0;
};

struct NodeStatus {
  std::string status;
  int64_t uptime = 0;
  int64_t peerCount = 0;
  int64_t groupCount = 0;
  std::optional<json::JsonValue> dhtStats;  ///< present only when the reply gave an object
  int64_t timestamp = 0;
  std::optional<MailStats> mailStats;  ///< present when the reply gave any value but null
};

struct NodeIdentity {
  std::string did;
  std::string peerId;
  std::string name;
  std::vector<std::string> capabilities;
};

struct PeerList {
  int64_t count = 0;
  std::vector<std::string> peers;
};

struct GroupSummary {
  std::string groupId;
  std::string name;
  int64_t members = 0;
  int64_t createdAt = 0;
};

// Keys match fields regardless of letter case; an exact spelling beats a
// folded one, and among equally good members the last in the body wins.
// Integers come only from plain whole numbers that fit in 64 bits.

/// The status reply; every field empty when the body is not a JSON object.
NodeStatus decodeNodeStatus(std::string_view body);
/// The identity reply; every field empty when the body is not a JSON object.
NodeIdentity decodeNodeIdentity(std::string_view body);
/// The peers reply; every field empty when the body is not a JSON object.
PeerList decodePeerList(std::string_view body);
/// The group list reply, one record per array element whatever its kind;
/// empty when the body is not a JSON array.
std::vector<GroupSummary> decodeGroupList(std::string_view body);

}  // namespace viravi::commands
