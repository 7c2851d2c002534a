// Request bodies: compact, keys in byte order, texts escaped.
#include "nodeapi/payload.h"

#include <gtest/gtest.h>

#include "json/tree/json_value.h"

namespace viravi::nodeapi {
namespace {

TEST(EncodePayload, ObjectShape) {
  EXPECT_EQ(encodePayload({}), "{}");
  EXPECT_EQ(encodePayload({{"peer_id", "P1"}, {"text", "hi <all> & bye"}}),
            R"({"peer_id":"P1","text":"hi \u003call\u003e \u0026 bye"})");
  // Filled in the order text, role, receiver_did, yet written with receiver_did first: the map
  // sorts its keys, so the fill order never reaches the body.
  Payload task;
  task["text"] = "t";
  task["role"] = "user";
  task["receiver_did"] = "did:wyr:1";
  EXPECT_EQ(encodePayload(task), R"({"receiver_did":"did:wyr:1","role":"user","text":"t"})");
  // An empty list is still written as [] and an empty text as a pair of quotes, so neither member
  // is dropped.
  EXPECT_EQ(encodePayload({{"capabilities", std::vector<std::string>{"wyr/dht", "a,b"}},
                           {"name", ""},
                           {"Z", std::vector<std::string>{}}}),
            R"({"Z":[],"capabilities":["wyr/dht","a,b"],"name":""})");
  // Byte order: upper case before lower case, non-ASCII last.
  EXPECT_EQ(encodePayload({{"é", "1"}, {"b", "2"}, {"B", "3"}, {"_", "4"}}),
            R"({"B":"3","_":"4","b":"2","é":"1"})");
}

TEST(EncodePayload, EscapesTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain / slash \x7f", "plain / slash \x7f"},
      {"\"\\", R"(\"\\)"},
      {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {std::string("\0\x01\x1f", 3), R"(\u0000\u0001\u001f)"},
      {"<>&", R"(\u003c\u003e\u0026)"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"(\u2028\u2029)"},
      {"é€\U0001F600", "é€\U0001F600"},
      {"\xff", R"(\ufffd)"},
      {"a\xe2\x82z", R"(a\ufffd\ufffdz)"},
      {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},
      {"\xc0\xaf", R"(\ufffd\ufffd)"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(encodePayload({{"k", text}}), "{\"k\":\"" + escaped + "\"}") << text;
    // The same text now stands as a key and as a list item, so together with the check above all
    // three places that quote a text are reached.
    EXPECT_EQ(encodePayload({{text, std::vector<std::string>{text}}}),
              "{\"" + escaped + "\":[\"" + escaped + "\"]}")
        << text;
  }
}

TEST(EncodePayload, ReadsBackAsTheSameTexts) {
  const Payload payload{{"a", "x\"y\\z\n<>&\xe2\x80\xa8"},
                        {"b", std::vector<std::string>{"1", "2"}}};
  json::tree::JsonValue value;
  ASSERT_TRUE(json::tree::parseJson(encodePayload(payload), value));
  EXPECT_EQ(value.find("a")->text, "x\"y\\z\n<>&\xe2\x80\xa8");
  // Ends the test when the list is too short, since the next line indexes element 1 unchecked.
  ASSERT_EQ(value.find("b")->elements.size(), 2u);
  EXPECT_EQ(value.find("b")->elements[1].text, "2");
}

}  // namespace
}  // namespace viravi::nodeapi
