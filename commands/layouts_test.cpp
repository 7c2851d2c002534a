// The four record layouts, written straight from the body, against the same
// layouts computed through a generic value (record_reference.h), and against
// the exact text for a few replies.
#include "commands/layouts.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/reference/record_reference.h"
#include "io/string_writer.h"
#include "json/small_stack_for_tests.h"

namespace viravi::commands {
namespace {

const std::string kRule = "────────────────────────────────────";

template <typename Show>
std::string shown(Show show, std::string_view body) {
  io::StringWriter out;
  show(body, out);
  return out.str();
}

// Sends the body through all four layouts, whichever reply it was written for, so a group list
// also tests how the status, identity and peer layouts take an array. The body is streamed after
// each comparison because a bare mismatch would not tell which case failed.
void expectSameAsReference(const std::string& body) {
  EXPECT_EQ(shown(showStatus, body), reference::statusLayout(body)) << body;
  EXPECT_EQ(shown(showIdentity, body), reference::identityLayout(body)) << body;
  EXPECT_EQ(shown(showPeers, body), reference::peersLayout(body)) << body;
  EXPECT_EQ(shown(showGroups, body), reference::groupsLayout(body)) << body;
}

// Bodies that each reach a rule of lenient reading: case-folded keys, the
// last member winning, ill-kinded and null values, merging of repeated
// objects, numbers that are no integers, escapes and invalid UTF-8, bodies
// that are not JSON or of another kind.
TEST(Layouts, MatchTheGenericValueReadingForEveryRule) {
  const std::string cases[] = {
      "",
      "null",
      "running",
      "{}",
      "[]",
      "{\"status\":\"x\"} trailing",
      "[{}] x",
      R"({"status":"running","uptime":3725,"peer_count":3,"group_count":2,
          "dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":1000000},"timestamp":1,
          "mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2},"unknown":[1,2]})",
      R"({"Status":"a","sTaTuS":"b","STATUS":5,"status":null})",
      "{\"\xc5\xbftatus\":\"long s\",\"pe\xe2\x84\xaar_count\":1,\"peer_\\u0063ount\":2}",
      R"({"st\u0061tus":"escaped key","status ":"no","_status":"no"})",
      R"({"uptime":12.5,"peer_count":3.0,"group_count":1e3,"timestamp":9223372036854775808})",
      R"({"uptime":-9223372036854775808,"peer_count":-0,"group_count":"7"})",
      R"({"dht_stats":{"PutCount":1,"GetCount":1},"DHT_STATS":{"GetCount":2},"dht_stats":7})",
      R"({"dht_stats":{"PutCount":1},"dht_stats":null,"dht_stats":{"QueryCount":3}})",
      R"({"dht_stats":{"putcount":1,"Put\u0043ount":2,"PutCount":3,"PutCount":{"b":1,"a":2}}})",
      R"({"dht_stats":{"PutCount":{"b":[1,{"z":null,"y":true}],"a":"x y","a":false,"":{}}}})",
      R"({"dht_stats":{"PutCount":{"\u00e9":1,"e":2,"\ud83d\ude00":3,"\ud800":4,"\uFFFD":5}}})",
      "{\"dht_stats\":{\"GetCount\":{\"b\\u0000\":1,\"b\":2,\"\xff\":3,\"\\u00ff\":4}}}",
      R"({"dht_stats":{"QueryCount":[1e400,-1e-400,0.00001,123456789,"<&>",[],{}]}})",
      R"({"mail_stats":{"total_messages":1},"mail_stats":{"STORE_COUNT":2,"fetch_count":2.5}})",
      R"({"mail_stats":{},"mail_stats":null})",
      R"({"mail_stats":[1],"mail_stats":1e400})",
      R"({"mail_stats":null,"mail_stats":"x"})",
      R"({"did":"did:wyr:a","Peer_ID":"12D3\u004boo","name":"n\u00e9\n","capabilities":
          ["wyr/dht",1,null,"wyr/chat",{}]})",
      R"({"capabilities":["a"],"capabilities":"b","capabilities":null,"CAPABILITIES":[]})",
      R"({"capabilities":["a"],"capabilities":1e400})",
      R"({"count":0,"peers":["A",null,"B","123456789012345678901234","1234567890123456789012345"]})",
      "{\"count\":2,\"peers\":[\"12345678901234567890123\xc3\xa9x\",\"\\u00e9\\u00e9\"]}",
      R"({"COUNT":3,"peers":[]})",
      R"([{"group_id":"G1","name":"Team","members":3,"created_at":1700000000},
          1, null, "x", [], {"GROUP_ID":"G2","members":"3","name":null,"created_at":1.5},
          {"group_id":"123456789012345\u00e9","name":"a\u0000b"}, {"group_id":"1234567890123456"},
          {"group_id":"12345678901234567", "Name":"\ud83d"}])",
      R"({"status":"\ud83d\ude00\/\"","uptime":61,"big":123456789012345678901234567890})",
      "{\"status\":\"up\xff\xfe\",\"uptime\":1e400}",
  };
  for (const std::string& body : cases) expectSameAsReference(body);
}

// Long texts go out in slices; a character or an escape may straddle the
// border between two.
TEST(Layouts, LongTextsAreWholeAcrossSlices) {
  std::string text;
  // Units of six, three and one bytes (an escape, a three-byte character, an invalid byte) repeat
  // every ten bytes, 133336 in all, so a border can fall at different points inside a unit.
  for (int i = 0; i < 40000; ++i)
    text += i % 3 == 0 ? "\\u00e9" : i % 3 == 1 ? "\xe4\xbd\xa0" : "\xff";
  expectSameAsReference("{\"status\":\"" + text + "\",\"name\":\"" + text + "\"}");
  expectSameAsReference("[{\"name\":\"" + text + "\",\"group_id\":\"" + text + "\"}]");
  expectSameAsReference("{\"dht_stats\":{\"PutCount\":{\"" + text + "\":\"" + text + "\"}}}");
}

TEST(Layouts, DeepValues) {
  // A reader or writer that called itself once per level would need a stack as deep as the value,
  // and with little stack that shows as a failure here.
  ASSERT_TRUE(json::testing::runOnSmallStack([] {
    const std::size_t depth = 9997;  // the object, dht_stats and PutCount add three levels
    std::string maps;
    // Objects of one member take turns with objects of two, where b stands before a and the
    // nesting goes on in a. A depth of 3 would give {"k":{"b":0,"a":{"k":1}}}, so the order of
    // keys matters deep inside the value too.
    for (std::size_t i = 0; i < depth; ++i) maps += i % 2 == 0 ? "{\"k\":" : "{\"b\":0,\"a\":";
    maps += "1" + std::string(depth, '}');
    expectSameAsReference("{\"dht_stats\":{\"PutCount\":" + maps + "}}");
    expectSameAsReference("{\"dht_stats\":{\"GetCount\":" + std::string(depth, '[') +
                          std::string(depth, ']') + "}}");
    // One level more than a body may have: the layouts show nothing of it.
    expectSameAsReference("{\"dht_stats\":{\"PutCount\":[" + maps + "]}}");
  }));
}

TEST(Layouts, StatusMatchesItsFixedText) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, of which the layout drops the seconds. The
  // DHT counters are shown as generic numbers, so 1000000 becomes 1e+06 while 40 stays as it is.
  EXPECT_EQ(shown(showStatus, R"({"status":"running","uptime":3725,"peer_count":3,
    "group_count":2,"dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":1000000},
    "mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2}})"),
            "🪽 WYR Node Status\n" + kRule +
                "\n  状态:     running\n  运行时间: 1h2m\n  连接节点: 3\n  群组:     2\n"
                "  DHT:      Put=12  Get=40  Query=1e+06\n"
                "  邮箱:     总计=7  存储=5  拉取=2\n");
  // With an empty body the status, count and DHT lines still appear, with blank, zero or nil
  // values. The mail line goes, since there are no mail_stats to show.
  EXPECT_EQ(shown(showStatus, ""),
            "🪽 WYR Node Status\n" + kRule +
                "\n  状态:     \n  运行时间: 0s\n  连接节点: 0\n  群组:     0\n"
                "  DHT:      Put=<nil>  Get=<nil>  Query=<nil>\n");
}

TEST(Layouts, ListsMatchTheirFixedText) {
  // The id is fifteen digits and a three-byte character, 18 bytes. The cut at 16 keeps just the
  // first byte of that character, \xe4, before the dots. The 2 is no object but still counts as a
  // group and gets a line with blank fields.
  EXPECT_EQ(shown(showGroups, "[{\"group_id\":\"123456789012345\xe4\xbd\xa0\",\"name\":\"T\"},2]"),
            "👥 Groups (2)\n" + kRule +
                "\n  [1] T (ID: 123456789012345\xe4..., 成员: 0)\n  [2]  (ID: , 成员: 0)\n");
  EXPECT_EQ(shown(showGroups, "{}"), "👥 Groups (0)\n" + kRule + "\n  (无群组)\n");
  // The heading and the line for no connections follow the count member, not the length of peers,
  // so a count of 0 stands beside two listed peers. The 7 is no text and leaves its entry blank.
  EXPECT_EQ(shown(showPeers, R"({"count":0,"peers":["A",7]})"),
            "🔗 Connected Peers (0)\n" + kRule + "\n  (无连接)\n  [1] A\n  [2] \n");
  // The object among the capabilities reads as an empty text but keeps its place, hence the gap
  // between a and b.
  EXPECT_EQ(shown(showIdentity, R"({"did":"D","capabilities":["a",{},"b"]})"),
            "🪽 WYR Node Identity\n" + kRule +
                "\n  DID:    D\n  PeerID: \n  Name:   \n  能力:   a, , b\n");
}

}  // namespace
}  // namespace viravi::commands
