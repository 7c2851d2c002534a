// The four layouts of record replies computed the plain way: the whole body
// read into a generic value (json/tree), the value into a record, the record
// printed, the DHT values in the tree's model of the inline form. The program
// shows these layouts straight from the body instead (nodeapi/records.h,
// json/inline_value.h), in memory near the body's size whatever its shape;
// this way is kept as the reference that tests and the records fuzz target
// hold the program's layouts to, byte for byte. Beyond the JSON reader under
// both, it shares with the program only the matching of a key to a name
// letter case aside (text/unicode.h), the numbers of the inline form
// (json/json_number.h) and the layouts' small formatters
// (commands/text_format.h). Decoding is lenient: missing or ill-kinded values
// leave fields empty and no decoding error is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/writer.h"
#include "json/tree/json_value.h"

namespace viravi::commands::reference {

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
  std::optional<json::tree::JsonValue> dhtStats;  ///< present only when the reply gave an object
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

// Keys match fields regardless of letter case, and the members of an object
// apply one after another in body order: among members naming the same
// field, whatever their spelling, the last one of the field's kind wins.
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

/// The layouts of the four commands, for records decoded as above.
void printStatus(const NodeStatus& s, io::Writer& out);
void printIdentity(const NodeIdentity& id, io::Writer& out);
void printPeers(const PeerList& peers, io::Writer& out);
void printGroups(const std::vector<GroupSummary>& groups, io::Writer& out);

/// What `status`, `identity show`, `peer list` and `group list` print for
/// a reply body of status 200.
std::string statusLayout(std::string_view body);
std::string identityLayout(std::string_view body);
std::string peersLayout(std::string_view body);
std::string groupsLayout(std::string_view body);

}  // namespace viravi::commands::reference
