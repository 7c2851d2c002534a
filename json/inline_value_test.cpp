// The inline form, written straight from the body, against fixed texts and
// against the tree's model of it (tree/json_model.h).
#include "json/inline_value.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_walk.h"
#include "json/small_stack_for_tests.h"
#include "json/tree/json_model.h"
#include "json/tree/json_value.h"

namespace viravi::json {
namespace {

std::string written(const std::string& value) {
  EXPECT_TRUE(readsLeniently(value)) << value;
  return inlineText(value, JsonWalk(value).top());
}

std::string modelled(const std::string& value) {
  tree::JsonValue parsed;
  EXPECT_TRUE(tree::parseJsonInBodyOrder(value, parsed)) << value;
  tree::sortObjects(parsed);
  return tree::modelInline(&parsed);
}

// Each text as the writer writes it and as the model does.
TEST(InlineValue, FixedTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "0"},
      {"-0", "-0"},
      {"42", "42"},
      {"-3", "-3"},
      {"2.5", "2.5"},
      {"12.0", "12"},
      {"999999", "999999"},
      {"1000000", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"1500000", "1.5e+06"},
      {"123456.5", "123456.5"},
      {"0.0001", "0.0001"},
      {"0.00012345", "0.00012345"},
      {"0.00001", "1e-05"},
      {"-0.000015", "-1.5e-05"},
      {"0.1", "0.1"},
      {"1e21", "1e+21"},
      {"1e100", "1e+100"},
      {"1.5e-300", "1.5e-300"},
      {"9007199254740993", "9.007199254740992e+15"},  // the double, not the digits
      {"1e400", "<nil>"},                             // beyond a double: read as null
      {"null", "<nil>"},
      {"true", "true"},
      {"false", "false"},
      {R"("text with \"quotes\" <&>")", "text with \"quotes\" <&>"},
      {R"("")", ""},
      {"{}", "map[]"},
      {"[]", "[]"},
      {R"({"b":1,"a":[1,"x",null,true],"B":{"z":{}}})",
       "map[B:map[z:map[]] a:[1 x <nil> true] b:1]"},
      {R"([[1,2],[],{"k":"v w"}])", "[[1 2] [] map[k:v w]]"},
      {R"({"a":1,"a":2,"b":{"x":1,"x":{"y":[]}},"a":3})", "map[a:3 b:map[x:map[y:[]]]]"},
      {R"({"\u0062":1,"a":2,"\u0061":3,"b\\":4,"b\"":5})", "map[a:3 b:1 b\":5 b\\:4]"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(written(value), expected) << value;
    EXPECT_EQ(modelled(value), expected) << value;
  }
  EXPECT_EQ(inlineText("", std::nullopt), "<nil>");
  EXPECT_EQ(tree::modelInline(nullptr), "<nil>");
}

// Objects of one member take no place in the index unless an object inside
// them does; each shape must still find its members in key order.
TEST(InlineValue, MatchesTheModelWhateverTheShape) {
  const std::string cases[] = {
      R"({"z":1,"y":2,"x":3,"w":4,"z":5,"y":6})",
      R"([{"b":0,"a":0},{"a":1},{"c":{"b":0,"a":0},"a":[{"y":1,"x":2}]}])",
      R"({"k":{"b":1,"a":{"d":{"e":0},"c":[{"g":1,"f":2}]}}})",
      R"([{"k":{"k":{"b":1,"a":2}}},{"k":1},{"b":{"k":{}},"a":{"k":[]}}])",
      R"({ "b" : 1 , "a" : { "d" : 1 , "c" : 2 } })",
      "{\"\xff\":1,\"\\uFFFD\":2,\"\xc3\xa9\":3,\"e\\u0301\":4}",
      R"({"b":{"y":1},"a":{"y":2,"x":3},"a":{"x":4}})",
  };
  for (const std::string& value : cases) EXPECT_EQ(written(value), modelled(value)) << value;
}

TEST(InlineValue, LargeObjectsAreSortedTheSame) {
  // Past some thousands of members an object is sorted another way.
  std::string value = "{";
  for (int i = 0; i < 5000; ++i) {
    value += (i % 3 == 0 ? "\"\\u0066" : "\"f") + std::to_string(i * 7919 % 5000) +
             "\":" + std::to_string(i) + ",";
  }
  value += "\"f1\":{\"b\":1,\"a\":2}}";
  EXPECT_EQ(written(value), modelled(value));
}

// {"k":{"k":...1...}} nested `depth` levels, and its inline form.
std::pair<std::string, std::string> nestedMaps(std::size_t depth) {
  std::string value;
  std::string shown;
  for (std::size_t i = 0; i < depth; ++i) {
    value += "{\"k\":";
    shown += "map[k:";
  }
  return {value + "1" + std::string(depth, '}'), shown + "1" + std::string(depth, ']')};
}

TEST(InlineValue, DeepValues) {
  ASSERT_TRUE(testing::runOnSmallStack([] {
    const std::size_t depth = 10000;
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(written(arrays), arrays);
    EXPECT_EQ(modelled(arrays), arrays);
    const auto [maps, shown] = nestedMaps(depth);
    EXPECT_EQ(written(maps), shown);
    EXPECT_EQ(modelled(maps), shown);
    std::string mixed;
    for (std::size_t i = 0; i < depth; ++i) mixed += i % 2 == 0 ? "{\"k\":" : "{\"b\":0,\"a\":";
    mixed += "1" + std::string(depth, '}');
    EXPECT_EQ(written(mixed), modelled(mixed));
  }));
}

}  // namespace
}  // namespace viravi::json
