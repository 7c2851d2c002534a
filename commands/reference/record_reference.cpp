// Lenient decoding of the four replies that have layouts of their own, by
// way of a generic value. The members of an object are applied one after
// another in body order: a member whose key names a field, letter case
// aside, sets that field when its value has the field's kind; null and
// values of another kind leave the field as it was. Nothing in a reply is
// ever an error.
#include "commands/reference/record_reference.h"

#include <functional>
#include <initializer_list>

#include "commands/text_format.h"
#include "io/string_writer.h"
#include "json/json_number.h"
#include "json/tree/json_model.h"
#include "json/tree/json_value.h"
#include "text/unicode.h"

namespace viravi::commands::reference {
namespace {

using json::tree::JsonValue;
using Kind = JsonValue::Kind;

/// What one field does with a member that names it.
struct Field {
  std::string_view name;  ///< lower-case ASCII
  std::function<void(JsonValue&)> take;
};

/// Applies the members of `object` to `fields` in body order.
void applyMembers(JsonValue& object, std::initializer_list<Field> fields) {
  for (auto& [key, value] : object.members) {
    for (const Field& field : fields) {
      if (text::unicode::equalsFoldedAscii(key, field.name)) {
        field.take(value);
        break;
      }
    }
  }
}

Field text(std::string_view name, std::string& target) {
  return {name, [&target](JsonValue& value) {
            if (value.kind == Kind::String) target = std::move(value.text);
          }};
}

/// Only whole numbers in plain digits that fit: 12.5, 3.0 and 1e3 change nothing.
Field integer(std::string_view name, int64_t& target) {
  return {name, [&target](JsonValue& value) {
            if (value.kind != Kind::Number) return;
            if (const auto n = json::readPlainInt64(value.text)) target = *n;
          }};
}

/// A list takes the items of an array, each item that is not a text as an
/// empty text; null empties it.
Field texts(std::string_view name, std::vector<std::string>& target) {
  return {name, [&target](JsonValue& value) {
            if (value.kind == Kind::Null) target.clear();
            if (value.kind != Kind::Array) return;
            target.clear();
            target.reserve(value.elements.size());
            for (JsonValue& item : value.elements)
              target.push_back(item.kind == Kind::String ? std::move(item.text) : std::string());
          }};
}

/// The body's top-level value in body order when it has the wanted kind.
std::optional<JsonValue> readTopLevel(std::string_view body, Kind wanted) {
  JsonValue value;
  if (!json::tree::parseJsonInBodyOrder(body, value) || value.kind != wanted) return std::nullopt;
  return value;
}

/// `dht_stats`: an object adds its members to those seen before (a repeated
/// key keeps its last value), null removes them all, anything else changes
/// nothing.
Field dhtStats(std::optional<JsonValue>& target) {
  return {"dht_stats", [&target](JsonValue& value) {
            if (value.kind == Kind::Null) target.reset();
            if (value.kind != Kind::Object) return;
            if (!target)
              target = std::move(value);
            else
              for (auto& member : value.members) target->members.push_back(std::move(member));
          }};
}

/// `mail_stats`: any value but null makes the record present (with zero
/// counters until an object sets them); null makes it absent.
Field mailStats(std::optional<MailStats>& target) {
  return {"mail_stats", [&target](JsonValue& value) {
            if (value.kind == Kind::Null) {
              target.reset();
              return;
            }
            if (!target) target.emplace();
            if (value.kind != Kind::Object) return;
            applyMembers(value, {integer("total_messages", target->totalMessages),
                                 integer("store_count", target->storeCount),
                                 integer("fetch_count", target->fetchCount)});
          }};
}

GroupSummary decodeGroupSummary(JsonValue& value) {
  GroupSummary group;
  if (value.kind != Kind::Object) return group;
  applyMembers(value, {text("group_id", group.groupId), text("name", group.name),
                       integer("members", group.members), integer("created_at", group.createdAt)});
  return group;
}

}  // namespace

NodeStatus decodeNodeStatus(std::string_view body) {
  NodeStatus status;
  auto object = readTopLevel(body, Kind::Object);
  if (!object) return status;
  applyMembers(*object,
               {text("status", status.status), integer("uptime", status.uptime),
                integer("peer_count", status.peerCount), integer("group_count", status.groupCount),
                integer("timestamp", status.timestamp), dhtStats(status.dhtStats),
                mailStats(status.mailStats)});
  if (status.dhtStats) json::tree::sortObjects(*status.dhtStats);
  return status;
}

NodeIdentity decodeNodeIdentity(std::string_view body) {
  NodeIdentity identity;
  auto object = readTopLevel(body, Kind::Object);
  if (!object) return identity;
  applyMembers(*object,
               {text("did", identity.did), text("peer_id", identity.peerId),
                text("name", identity.name), texts("capabilities", identity.capabilities)});
  return identity;
}

PeerList decodePeerList(std::string_view body) {
  PeerList list;
  auto object = readTopLevel(body, Kind::Object);
  if (!object) return list;
  applyMembers(*object, {integer("count", list.count), texts("peers", list.peers)});
  return list;
}

std::vector<GroupSummary> decodeGroupList(std::string_view body) {
  std::vector<GroupSummary> groups;
  auto array = readTopLevel(body, Kind::Array);
  if (!array) return groups;
  groups.reserve(array->elements.size());
  for (JsonValue& element : array->elements) groups.push_back(decodeGroupSummary(element));
  return groups;
}

void printStatus(const NodeStatus& s, io::Writer& out) {
  const JsonValue* dht = s.dhtStats ? &*s.dhtStats : nullptr;
  const auto entry = [dht](std::string_view key) {
    return json::tree::modelInline(dht ? dht->find(key) : nullptr);
  };
  out << "🪽 WYR Node Status\n"
      << ruleLine() << '\n'
      << "  状态:     " << s.status << '\n'
      << "  运行时间: " << formatUptime(s.uptime) << '\n'
      << "  连接节点: " << s.peerCount << '\n'
      << "  群组:     " << s.groupCount << '\n'
      << "  DHT:      Put=" << entry("PutCount") << "  Get=" << entry("GetCount")
      << "  Query=" << entry("QueryCount") << '\n';
  if (s.mailStats) {
    out << "  邮箱:     总计=" << s.mailStats->totalMessages << "  存储=" << s.mailStats->storeCount
        << "  拉取=" << s.mailStats->fetchCount << '\n';
  }
}

void printIdentity(const NodeIdentity& id, io::Writer& out) {
  out << "🪽 WYR Node Identity\n"
      << ruleLine() << '\n'
      << "  DID:    " << id.did << '\n'
      << "  PeerID: " << id.peerId << '\n'
      << "  Name:   " << id.name << '\n';
  if (id.capabilities.empty()) return;
  out << "  能力:   ";
  for (std::size_t i = 0; i < id.capabilities.size(); ++i)
    out << (i ? ", " : "") << id.capabilities[i];
  out << '\n';
}

void printPeers(const PeerList& peers, io::Writer& out) {
  out << "🔗 Connected Peers (" << peers.count << ")\n" << ruleLine() << '\n';
  if (peers.count == 0) out << "  (无连接)\n";
  for (std::size_t i = 0; i < peers.peers.size(); ++i)
    out << "  [" << i + 1 << "] " << shorten(peers.peers[i], 24) << '\n';
}

void printGroups(const std::vector<GroupSummary>& groups, io::Writer& out) {
  out << "👥 Groups (" << groups.size() << ")\n" << ruleLine() << '\n';
  if (groups.empty()) out << "  (无群组)\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const GroupSummary& g = groups[i];
    out << "  [" << i + 1 << "] " << g.name << " (ID: " << shorten(g.groupId, 16)
        << ", 成员: " << g.members << ")\n";
  }
}

namespace {

template <typename Decode, typename Print>
std::string layout(std::string_view body, Decode decode, Print print) {
  io::StringWriter out;
  print(decode(body), out);
  return out.str();
}

}  // namespace

std::string statusLayout(std::string_view body) {
  return layout(body, decodeNodeStatus, printStatus);
}

std::string identityLayout(std::string_view body) {
  return layout(body, decodeNodeIdentity, printIdentity);
}

std::string peersLayout(std::string_view body) {
  return layout(body, decodePeerList, printPeers);
}

std::string groupsLayout(std::string_view body) {
  return layout(body, decodeGroupList, printGroups);
}

}  // namespace viravi::commands::reference
