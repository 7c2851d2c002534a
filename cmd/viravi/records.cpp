// Lenient decoding of the four replies that have layouts of their own. A key
// matches a field regardless of letter case; an exact spelling beats a
// folded one, and among equally good members the last in the body wins.
// Values of the wrong kind leave their field empty; nothing is an error.
#include "records.h"

#include "json_dom.h"
#include "json_number.h"

namespace viravi {
namespace {

using Kind = JsonValue::Kind;

// The one letter of a field name that a key byte sequence at key[i] spells,
// regardless of case; 0 when it spells none. Besides ASCII case, simple
// Unicode case folding maps two characters onto ASCII letters: U+017F LATIN
// SMALL LETTER LONG S onto "s" and U+212A KELVIN SIGN onto "k".
char foldedLetterAt(std::string_view key, std::size_t& i) {
  const auto c = static_cast<unsigned char>(key[i]);
  if (c < 0x80) {
    ++i;
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (key.substr(i, 2) == "\xC5\xBF") {
    i += 2;
    return 's';
  }
  if (key.substr(i, 3) == "\xE2\x84\xAA") {
    i += 3;
    return 'k';
  }
  return 0;
}

// name is a lower-case ASCII field name.
bool equalsFolded(std::string_view key, std::string_view name) {
  std::size_t i = 0;
  for (const char expected : name) {
    if (i == key.size() || foldedLetterAt(key, i) != expected) return false;
  }
  return i == key.size();
}

// The member of a body-ordered object that feeds field `name`, or nullptr.
template <class Value>  // JsonValue or const JsonValue
Value* field(Value& object, std::string_view name) {
  Value* exact = nullptr;
  Value* folded = nullptr;
  for (auto& [key, value] : object.members) {
    if (key == name) {
      exact = &value;
    } else if (!exact && equalsFolded(key, name)) {
      folded = &value;
    }
  }
  return exact ? exact : folded;
}

std::string textOf(const JsonValue* value) {
  return value && value->kind == Kind::String ? value->text : std::string();
}

int64_t integerOf(const JsonValue* value) {
  if (!value || value->kind != Kind::Number) return 0;
  return json::readPlainInt64(value->text).value_or(0);
}

std::vector<std::string> textsOf(const JsonValue* value) {
  std::vector<std::string> texts;
  if (!value || value->kind != Kind::Array) return texts;
  texts.reserve(value->elements.size());
  for (const JsonValue& element : value->elements) texts.push_back(textOf(&element));
  return texts;
}

// The body's top-level value in body order when it has the wanted kind.
std::optional<JsonValue> readTopLevel(std::string_view body, Kind wanted) {
  JsonValue value;
  if (!json::parseJsonInBodyOrder(body, value) || value.kind != wanted) return std::nullopt;
  return value;
}

MailStats decodeMailStats(const JsonValue& value) {
  MailStats stats;
  if (value.kind != Kind::Object) return stats;
  stats.totalMessages = integerOf(field(value, "total_messages"));
  stats.storeCount = integerOf(field(value, "store_count"));
  stats.fetchCount = integerOf(field(value, "fetch_count"));
  return stats;
}

GroupSummary decodeGroupSummary(const JsonValue& value) {
  GroupSummary group;
  if (value.kind != Kind::Object) return group;
  group.groupId = textOf(field(value, "group_id"));
  group.name = textOf(field(value, "name"));
  group.members = integerOf(field(value, "members"));
  group.createdAt = integerOf(field(value, "created_at"));
  return group;
}

}  // namespace

NodeStatus decodeNodeStatus(std::string_view body) {
  NodeStatus status;
  auto object = readTopLevel(body, Kind::Object);
  if (!object) return status;
  status.status = textOf(field(*object, "status"));
  status.uptime = integerOf(field(*object, "uptime"));
  status.peerCount = integerOf(field(*object, "peer_count"));
  status.groupCount = integerOf(field(*object, "group_count"));
  status.timestamp = integerOf(field(*object, "timestamp"));
  if (JsonValue* dht = field(*object, "dht_stats"); dht && dht->kind == Kind::Object) {
    status.dhtStats = std::move(*dht);
    json::sortObjects(*status.dhtStats);
  }
  // Any value but null makes the record present, with zero counters when it
  // is not an object.
  if (const JsonValue* mail = field(*object, "mail_stats"); mail && mail->kind != Kind::Null) {
    status.mailStats = decodeMailStats(*mail);
  }
  return status;
}

NodeIdentity decodeNodeIdentity(std::string_view body) {
  NodeIdentity identity;
  const auto object = readTopLevel(body, Kind::Object);
  if (!object) return identity;
  identity.did = textOf(field(*object, "did"));
  identity.peerId = textOf(field(*object, "peer_id"));
  identity.name = textOf(field(*object, "name"));
  identity.capabilities = textsOf(field(*object, "capabilities"));
  return identity;
}

PeerList decodePeerList(std::string_view body) {
  PeerList list;
  const auto object = readTopLevel(body, Kind::Object);
  if (!object) return list;
  list.count = integerOf(field(*object, "count"));
  list.peers = textsOf(field(*object, "peers"));
  return list;
}

std::vector<GroupSummary> decodeGroupList(std::string_view body) {
  std::vector<GroupSummary> groups;
  const auto array = readTopLevel(body, Kind::Array);
  if (!array) return groups;
  groups.reserve(array->elements.size());
  for (const JsonValue& element : array->elements) groups.push_back(decodeGroupSummary(element));
  return groups;
}

}  // namespace viravi
