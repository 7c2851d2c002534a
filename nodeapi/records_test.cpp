// The replies read as records, straight from the body: each rule of lenient
// reading on a body that reaches it, each record summed up in one line.
#include "nodeapi/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viravi::nodeapi {
namespace {

// The bytes of the value at pos, or "-" without one.
std::string valueAt(std::string_view body, std::optional<std::size_t> pos) {
  if (!pos) return "-";
  // The end position lies just past the value, so the difference is its length: {"b":1} comes back
  // whole, as seven bytes.
  return std::string(body.substr(*pos, json::JsonWalk(body).end(*pos) - *pos));
}

// Writes a semicolon after each item so that empty items stay visible, and tells a missing list,
// "-", from an empty one, "[]".
std::string texts(std::string_view body, ReplyTexts list) {
  if (!list.array) return "-";
  std::string out = "[";
  forEachText(body, list, [&out](ReplyText item) { out += decoded(item) + ";"; });
  return out + "]";
}

// Puts the status text first, then uptime, peer count, group count and timestamp. An empty status
// leaves the line starting with a space, which is why many expected lines below begin with one.
std::string summary(std::string_view body, const StatusReply& s) {
  std::string out = decoded(s.status) + " " + std::to_string(s.uptime) + " " +
                    std::to_string(s.peerCount) + " " + std::to_string(s.groupCount) + " " +
                    std::to_string(s.timestamp) + " put=" + valueAt(body, s.putCount) +
                    " get=" + valueAt(body, s.getCount) + " query=" + valueAt(body, s.queryCount);
  // Added only when the record is present, so a record of zero counters, mail=0/0/0, differs from
  // an absent one.
  if (s.mailStats) {
    out += " mail=" + std::to_string(s.mailStats->totalMessages) + "/" +
           std::to_string(s.mailStats->storeCount) + "/" + std::to_string(s.mailStats->fetchCount);
  }
  return out;
}

TEST(StatusReply, ReadsEachRule) {
  // In the third case U+017F counts as the letter s, so that key names status, while the two keys
  // holding U+212A spell no field name even when it is taken for k. In the integer cases
  // 9223372036854775808 is one more than an int64_t holds and leaves 0, whereas
  // -9223372036854775808 is the smallest that fits and survives the later 1e400.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status":"running","uptime":3725,"peer_count":3,"group_count":2,"timestamp":9,
          "dht_stats":{"PutCount":12,"GetCount":{"b":1},"QueryCount":1e6,"Other":1},
          "mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2},"x":[1]})",
       "running 3725 3 2 9 put=12 get={\"b\":1} query=1e6 mail=7/5/2"},
      // Keys match letter case aside; the last member of the field's kind wins.
      {R"({"STATUS":"a","Peer_Count":4,"sTaTuS":"b","status":5,"Status":null})",
       "b 0 4 0 0 put=- get=- query=-"},
      {"{\"\\u017ftatus\":\"long s\",\"pe\\u212Ar_count\":1,\"upti\xe2\x84\xaa\":2}",
       "long s 0 0 0 0 put=- get=- query=-"},
      {R"({"st\u0061tus":"escaped","status ":"no","_status":"no"})",
       "escaped 0 0 0 0 put=- get=- query=-"},
      // Integers only from plain whole numbers that fit.
      {R"({"uptime":12.5,"peer_count":3.0,"group_count":1e3,"timestamp":9223372036854775808})",
       " 0 0 0 0 put=- get=- query=-"},
      {R"({"uptime":-9223372036854775808,"peer_count":"7","group_count":-0,"uptime":1e400})",
       " -9223372036854775808 0 0 0 put=- get=- query=-"},
      // dht_stats: objects merge, null empties, other kinds change nothing;
      // its entries match exactly.
      {R"({"dht_stats":{"PutCount":1,"GetCount":1},"DHT_STATS":{"GetCount":2},"dht_stats":7})",
       " 0 0 0 0 put=1 get=2 query=-"},
      {R"({"dht_stats":{"PutCount":1},"dht_stats":null,"dht_stats":{"QueryCount":[3]}})",
       " 0 0 0 0 put=- get=- query=[3]"},
      {R"({"dht_stats":{"putcount":1,"Put\u0043ount":2,"PutCount ":3}})",
       " 0 0 0 0 put=2 get=- query=-"},
      // mail_stats: present for any value but null.
      {R"({"mail_stats":"x"})", " 0 0 0 0 put=- get=- query=- mail=0/0/0"},
      {R"({"mail_stats":{"total_messages":1},"MAIL_STATS":{"Store_Count":2,"fetch_count":2.5}})",
       " 0 0 0 0 put=- get=- query=- mail=1/2/0"},
      {R"({"mail_stats":{"total_messages":1},"mail_stats":null})", " 0 0 0 0 put=- get=- query=-"},
      // A body that is not one JSON object leaves every field empty.
      {"", " 0 0 0 0 put=- get=- query=-"},
      {R"([{"status":"x"}])", " 0 0 0 0 put=- get=- query=-"},
      {R"({"status":"x"} trailing)", " 0 0 0 0 put=- get=- query=-"},
      {R"({"status":"x")", " 0 0 0 0 put=- get=- query=-"},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(summary(body, readStatusReply(body)), expected) << body;
  }
}

TEST(IdentityAndPeersReplies, ListsTakeArraysOnly) {
  // Kept in a named string because the reply holds views and positions into the body, which must
  // outlive every use of id below.
  const std::string identityBody =
      R"({"did":"D","Peer_ID":"P","name":"n\u00e9","capabilities":["a",1,null,"b",{}]})";
  const IdentityReply id = readIdentityReply(identityBody);
  EXPECT_EQ(decoded(id.did) + decoded(id.peerId) + decoded(id.name), "DPn\xc3\xa9");
  // The items 1, null and {} are no texts but keep their places as empty ones, so five items give
  // five semicolons.
  EXPECT_EQ(texts(identityBody, id.capabilities), "[a;;;b;;]");
  EXPECT_TRUE(hasItems(identityBody, id.capabilities));
  // Each body starts with a good list, so the result shows what the second member does to it: a
  // text leaves it, null removes it, and an empty array replaces it.
  const std::pair<std::string, std::string> lists[] = {
      {R"({"capabilities":["a"],"capabilities":"b"})", "[a;]"},
      {R"({"capabilities":["a"],"capabilities":null})", "-"},
      {R"({"capabilities":["a"],"CAPABILITIES":[ ]})", "[]"},
      {R"({"capabilities":["a"],"capabilities":1e400})", "-"},  // read as null
  };
  for (const auto& [body, expected] : lists) {
    EXPECT_EQ(texts(body, readIdentityReply(body).capabilities), expected) << body;
  }
  // The position read from one literal is used on another with the same bytes; this works because
  // it is an offset, not a pointer. The space in the brackets must be skipped before the list is
  // found empty.
  EXPECT_FALSE(hasItems(R"({"capabilities":[ ]})",
                        readIdentityReply(R"({"capabilities":[ ]})").capabilities));

  // The later 3.0 is not a plain whole number, so count keeps the 0 from COUNT.
  const std::string peersBody = R"({"COUNT":0,"peers":["A",null,"B"],"count":3.0})";
  const PeersReply peers = readPeersReply(peersBody);
  EXPECT_EQ(peers.count, 0);
  EXPECT_EQ(texts(peersBody, peers.peers), "[A;;B;]");
  EXPECT_EQ(readPeersReply(R"(["peers"])").peers.array, std::nullopt);
}

TEST(GroupList, OneGroupPerElementWhateverItsKind) {
  // In the last element the text "3" and the number 1.5 leave their integers at 0, and the null
  // name does not stop the later "N" from being taken.
  const GroupList groups(R"([{"group_id":"G1","name":"Team","members":3,"created_at":17},
      1, null, [], {"GROUP_ID":"G2","members":"3","name":null,"Created_At":1.5,"name":"N"}])");
  std::vector<std::string> seen;
  // The texts are decoded into strings of their own here, so seen does not depend on the group
  // passed to the visitor.
  groups.forEach([&seen](const GroupSummary& g) {
    seen.push_back(decoded(g.groupId) + "|" + decoded(g.name) + "|" + std::to_string(g.members) +
                   "|" + std::to_string(g.createdAt));
  });
  EXPECT_EQ(groups.size(), 5u);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"G1|Team|3|17", "||0|0", "||0|0", "||0|0", "G2|N|0|0"}));
  // A body is taken whole or not at all: "[{}] x" and "[{}" each hold a complete first element,
  // yet give no groups.
  for (const char* body : {"", "{}", "{\"groups\":[{}]}", "null", "[{}] x", "[{}"}) {
    EXPECT_EQ(GroupList(body).size(), 0u) << body;
  }
}

}  // namespace
}  // namespace viravi::nodeapi
