// The reference's lenient decoding of the four replies with layouts of
// their own.
#include "commands/reference/record_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/small_stack_for_tests.h"
#include "json/tree/json_model.h"

namespace viravi::commands::reference {
namespace {

using json::tree::modelInline;

TEST(DecodeNodeStatus, FullReply) {
  // The `unknown` member matches no field name and is passed over, so a node may add members
  // without disturbing the record.
  const NodeStatus s = decodeNodeStatus(R"({
    "status": "running", "uptime": 3725, "peer_count": 3, "group_count": 2,
    "dht_stats": {"PutCount": 12, "GetCount": 40, "QueryCount": 1000000},
    "timestamp": 1712345678, "mail_stats": {"total_messages": 7, "store_count": 5,
    "fetch_count": 2}, "unknown": [1, 2]})");
  EXPECT_EQ(s.status, "running");
  EXPECT_EQ(s.uptime, 3725);
  EXPECT_EQ(s.peerCount, 3);
  EXPECT_EQ(s.groupCount, 2);
  EXPECT_EQ(s.timestamp, 1712345678);
  ASSERT_TRUE(s.dhtStats.has_value());
  EXPECT_EQ(s.dhtStats->find("QueryCount")->number, 1000000);
  ASSERT_TRUE(s.mailStats.has_value());
  EXPECT_EQ(s.mailStats->totalMessages, 7);
  EXPECT_EQ(s.mailStats->storeCount, 5);
  EXPECT_EQ(s.mailStats->fetchCount, 2);
}

TEST(DecodeNodeStatus, BodiesThatAreNoObjectLeaveEverythingEmpty) {
  // The last two bodies hold a good status member, yet it is not kept: the record is filled only
  // after the whole body has parsed, so trailing text or a missing brace leaves the defaults.
  for (const char* body : {"", "running", "[{\"status\":\"x\"}]", "\"x\"", "5", "null",
                           "{\"status\":\"x\"} trailing", "{\"status\":\"x\""}) {
    const NodeStatus s = decodeNodeStatus(body);
    EXPECT_EQ(s.status, "") << body;
    EXPECT_EQ(s.uptime, 0) << body;
    EXPECT_FALSE(s.dhtStats.has_value()) << body;
    EXPECT_FALSE(s.mailStats.has_value()) << body;
  }
}

TEST(DecodeNodeStatus, IntegersOnlyFromPlainWholeNumbersThatFit) {
  // The bounds are those of int64_t: 9223372036854775807 is accepted and one more is refused, not
  // clamped. A refused value leaves the field at its initial 0. The form counts as well as the
  // value, so 3.0 and 1e3 are refused although they are whole.
  const std::pair<std::string, int64_t> cases[] = {
      {"12", 12},
      {"-5", -5},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"123456789012345678901234567890", 0},
      {"12.5", 0},
      {"3.0", 0},
      {"1e3", 0},
      {"1E0", 0},
      {"\"12\"", 0},
      {"true", 0},
      {"null", 0},
      {"[12]", 0},
  };
  for (const auto& [literal, expected] : cases) {
    EXPECT_EQ(decodeNodeStatus("{\"uptime\":" + literal + "}").uptime, expected) << literal;
  }
}

TEST(DecodeNodeStatus, MembersApplyInBodyOrderRegardlessOfCase) {
  // The third and fourth cases swap the same two members and the later one wins both times, so an
  // exact spelling has no precedence here. Keys must match over their full length: a trailing
  // space, a missing letter or a leading underscore names no field.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"STATUS":"a"})", "a"},
      {R"({"Status":"a","sTaTuS":"b"})", "b"},
      {R"({"status":"exact","Status":"folded"})", "folded"},
      {R"({"Status":"folded","status":"exact"})", "exact"},
      {R"({"status":"1","STATUS":"x","status":"2"})", "2"},
      {"{\"\xc5\xbftatus\":\"long s\"}", "long s"},  // U+017F folds to s
      {R"({"status ":"a","statu":"b","_status":"c"})", ""},
      {R"({"Status":"text","status":5})", "text"},  // an ill-kinded member changes nothing
      {R"({"status":"a","status":null})", "a"},     // nor does null
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(decodeNodeStatus(body).status, expected) << body;
  }
  const NodeStatus s = decodeNodeStatus(R"({"PEER_COUNT":4,"Group_Count":5,"UpTime":6})");
  EXPECT_EQ(s.peerCount, 4);
  EXPECT_EQ(s.groupCount, 5);
  EXPECT_EQ(s.uptime, 6);
  // The later 2.5 is no plain whole number, so it neither replaces the earlier 1 nor resets it to
  // 0.
  EXPECT_EQ(decodeNodeStatus(R"({"peer_count":1,"peer_count":2.5})").peerCount, 1);
}

TEST(DecodeNodeStatus, RepeatedObjectsMerge) {
  // The second dht_stats appends to the first, giving PutCount 1, GetCount 1, GetCount 2, and the
  // final sort keeps the last of the repeats. The second mail_stats finds the record present and
  // sets only store_count, so the total of 1 survives.
  const NodeStatus s =
      decodeNodeStatus(R"({"dht_stats":{"PutCount":1,"GetCount":1},"DHT_STATS":{"GetCount":2},)"
                       R"("mail_stats":{"total_messages":1},"mail_stats":{"store_count":2}})");
  ASSERT_TRUE(s.dhtStats.has_value());
  EXPECT_EQ(modelInline(s.dhtStats->find("PutCount")), "1");
  EXPECT_EQ(modelInline(s.dhtStats->find("GetCount")), "2");
  ASSERT_TRUE(s.mailStats.has_value());
  EXPECT_EQ(s.mailStats->totalMessages, 1);
  EXPECT_EQ(s.mailStats->storeCount, 2);
  // Unlike for texts and integers, null is not ignored for these two fields: it discards what
  // earlier members gathered.
  const NodeStatus cleared = decodeNodeStatus(R"({"dht_stats":{"PutCount":1},"dht_stats":null,)"
                                              R"("mail_stats":{},"mail_stats":null})");
  EXPECT_FALSE(cleared.dhtStats.has_value());
  EXPECT_FALSE(cleared.mailStats.has_value());
}

// A number beyond a double's range is still well-formed JSON: it spoils only
// the member it stands in, never the rest of the record.
TEST(DecodeRecords, HugeNumbersSpoilOnlyTheirOwnMember) {
  // The oversized numbers end differently. The 400 nines do not fit in 64 bits, so peerCount stays
  // 0, whereas the 1e400 inside dht_stats stays in the generic value and is shown as `<nil>`.
  const NodeStatus s =
      decodeNodeStatus(R"({"status":"running","uptime":61,"extra":1e400,"peer_count":)" +
                       std::string(400, '9') + R"(,"dht_stats":{"PutCount":1e400,"GetCount":2}})");
  EXPECT_EQ(s.status, "running");
  EXPECT_EQ(s.uptime, 61);
  EXPECT_EQ(s.peerCount, 0);
  ASSERT_TRUE(s.dhtStats.has_value());
  EXPECT_EQ(modelInline(s.dhtStats->find("PutCount")), "<nil>");
  EXPECT_EQ(modelInline(s.dhtStats->find("GetCount")), "2");
  const auto groups = decodeGroupList(R"([{"group_id":"G1","members":2,"created_at":1e400}])");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].groupId, "G1");
  EXPECT_EQ(groups[0].members, 2);
  EXPECT_EQ(decodeNodeIdentity(R"({"did":"D","note":-1e400})").did, "D");
}

TEST(DecodeNodeStatus, MailStatsPresentForEveryValueButNull) {
  struct Case {
    std::string value;
    bool present;
    MailStats stats;
  };
  // A value that is neither null nor an object creates the record and stops there, leaving zero
  // counters. In the last case 2.5 is refused, so only fetchCount stays 0.
  const Case cases[] = {
      {"null", false, {}},
      {"{}", true, {}},
      {"5", true, {}},
      {"\"x\"", true, {}},
      {"[1,2,3]", true, {}},
      {"false", true, {}},
      {R"({"total_messages":7,"STORE_COUNT":5,"fetch_count":2.5})", true, {7, 5, 0}},
  };
  for (const auto& [value, present, stats] : cases) {
    const NodeStatus s = decodeNodeStatus("{\"mail_stats\":" + value + "}");
    ASSERT_EQ(s.mailStats.has_value(), present) << value;
    // An absent record must not be dereferenced below.
    if (!present) continue;
    EXPECT_EQ(s.mailStats->totalMessages, stats.totalMessages) << value;
    EXPECT_EQ(s.mailStats->storeCount, stats.storeCount) << value;
    EXPECT_EQ(s.mailStats->fetchCount, stats.fetchCount) << value;
  }
  EXPECT_FALSE(decodeNodeStatus("{}").mailStats.has_value());
}

TEST(DecodeNodeStatus, DhtStatsOnlyFromAnObject) {
  for (const char* value : {"null", "5", "\"x\"", "[]", "true"}) {
    EXPECT_FALSE(decodeNodeStatus(std::string("{\"dht_stats\":") + value + "}").dhtStats) << value;
  }
  // Letter case is ignored for the field name only. Inside the object `putcount` and `PutCount`
  // stay separate, so five members become four once the repeated PutCount collapses to its last
  // value, 4. Capitals sort before small letters, which puts PutCount first.
  const NodeStatus s = decodeNodeStatus(
      R"({"DHT_Stats":{"QueryCount":1,"putcount":2,"PutCount":3,"PutCount":4,"x":{"b":1,"a":2}}})");
  ASSERT_TRUE(s.dhtStats.has_value());
  // Sorted, repeats resolved, nested objects too: ready for find and "%v".
  ASSERT_EQ(s.dhtStats->members.size(), 4u);
  EXPECT_EQ(s.dhtStats->members[0].first, "PutCount");
  EXPECT_EQ(s.dhtStats->find("PutCount")->text, "4");
  EXPECT_EQ(s.dhtStats->find("GetCount"), nullptr);
  EXPECT_EQ(s.dhtStats->find("x")->members[0].first, "a");
  // An empty object still counts as present, unlike null or a missing member.
  EXPECT_TRUE(decodeNodeStatus(R"({"dht_stats":{}})").dhtStats.has_value());
}

TEST(DecodeNodeStatus, KeepsDeepDhtValues) {
  // Decoding, sorting, printing and destroying the value all happen inside the lambda, so each of
  // them has to cope with the full depth on the small stack.
  ASSERT_TRUE(json::testing::runOnSmallStack([] {
    // The reply and dht_stats take two of the 10000 levels a body may have.
    const std::size_t depth = 9998;
    std::string inner;
    std::string shown;
    // At depth 2 the loop and the closing lines would give `{"k":{"k":1}}` and `map[k:map[k:1]]`.
    for (std::size_t i = 0; i < depth; ++i) {
      inner += "{\"k\":";
      shown += "map[k:";
    }
    inner += "1" + std::string(depth, '}');
    shown += "1" + std::string(depth, ']');
    const NodeStatus status = decodeNodeStatus("{\"dht_stats\":{\"k\":" + inner + "}}");
    ASSERT_TRUE(status.dhtStats.has_value());
    EXPECT_EQ(modelInline(status.dhtStats->find("k")), shown);
  }));
}

TEST(DecodeNodeIdentity, TextsAndCapabilities) {
  const NodeIdentity id = decodeNodeIdentity(
      R"({"did":"did:wyr:abc","Peer_ID":"12D3Koo","name":"node-1","capabilities":["wyr/dht",1,null,"wyr/chat",{}]})");
  EXPECT_EQ(id.did, "did:wyr:abc");
  EXPECT_EQ(id.peerId, "12D3Koo");
  EXPECT_EQ(id.name, "node-1");
  // Items that are not texts become empty strings instead of being dropped, so the others keep
  // their positions.
  const std::vector<std::string> capabilities{"wyr/dht", "", "", "wyr/chat", ""};
  EXPECT_EQ(id.capabilities, capabilities);
  // All four end empty by different routes: null clears the list, a text or an object is ignored,
  // and an empty array replaces the list with nothing.
  for (const char* value : {"null", "\"wyr/dht\"", "{}", "[]"}) {
    const NodeIdentity other =
        decodeNodeIdentity(std::string(R"({"did":7,"capabilities":)") + value + "}");
    EXPECT_TRUE(other.capabilities.empty()) << value;
    EXPECT_EQ(other.did, "");
  }
  EXPECT_EQ(decodeNodeIdentity(R"(["did"])").did, "");
}

TEST(DecodePeerList, CountAndPeersAreIndependent) {
  // The count is taken from the reply and never derived from the list, so 0 may stand beside three
  // peers.
  const PeerList list = decodePeerList(R"({"count":0,"peers":["A",null,"B"]})");
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.peers, (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(decodePeerList(R"({"COUNT":3})").count, 3);
  // Neither member has its field's kind: 3.0 is not in plain digits, and a lone text is not
  // wrapped into a list of one.
  EXPECT_EQ(decodePeerList(R"({"count":3.0,"peers":"A"})").count, 0);
  EXPECT_TRUE(decodePeerList(R"({"count":3.0,"peers":"A"})").peers.empty());
  EXPECT_TRUE(decodePeerList("[]").peers.empty());
}

TEST(DecodeGroupList, ElementsCountWhateverTheirKind) {
  // Six elements give six records. The four that are not objects yield default records, and the
  // last object keeps only its group_id, since its other values are a text, null and a fraction.
  const std::vector<GroupSummary> groups = decodeGroupList(
      R"([{"group_id":"G1","name":"Team","members":3,"created_at":1700000000},
          1, null, "x", [], {"GROUP_ID":"G2","members":"3","name":null,"created_at":1.5}])");
  ASSERT_EQ(groups.size(), 6u);
  EXPECT_EQ(groups[0].groupId, "G1");
  EXPECT_EQ(groups[0].name, "Team");
  EXPECT_EQ(groups[0].members, 3);
  EXPECT_EQ(groups[0].createdAt, 1700000000);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(groups[i].groupId, "") << i;
    EXPECT_EQ(groups[i].members, 0) << i;
  }
  EXPECT_EQ(groups[5].groupId, "G2");
  EXPECT_EQ(groups[5].name, "");
  EXPECT_EQ(groups[5].members, 0);
  EXPECT_EQ(groups[5].createdAt, 0);
}

TEST(DecodeGroupList, BodiesThatAreNoArrayGiveNoGroups) {
  // An array wrapped in an object is not searched for, and an array followed by text or left
  // unclosed yields nothing, not even the elements already read.
  for (const char* body : {"", "{}", "{\"groups\":[{}]}", "null", "\"x\"", "[{}] x", "[{}"}) {
    EXPECT_TRUE(decodeGroupList(body).empty()) << body;
  }
  // One empty object still gives one record, so the empty results above come from the body as a
  // whole and not from its elements.
  EXPECT_EQ(decodeGroupList("[{}]").size(), 1u);
}

}  // namespace
}  // namespace viravi::commands::reference
