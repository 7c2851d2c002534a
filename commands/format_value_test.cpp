// The "%v" rendering of DHT counters and other generic values.

#include <gtest/gtest.h>

#include <string>

#include "commands/reference/record_reference.h"
#include "json/json.h"
#include "json/small_stack_for_tests.h"

namespace viravi::commands::reference {
namespace {

// Parses the body into a tree and renders that tree through the one-argument formatValue. A body
// that does not parse is recorded as a failure, but the test goes on.
std::string formatted(const std::string& body) {
  json::JsonValue value;
  EXPECT_TRUE(json::parseJson(body, value)) << body;
  return formatValue(&value);
}

// The cases sit on both sides of the switch to an exponent: 999999 stays plain while 1000000
// becomes 1e+06, and 0.0001 stays plain while 0.00001 becomes 1e-05.
TEST(FormatValue, Numbers) {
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
      {"9007199254740993", "9.007199254740992e+15"},  // %v shows the double
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(formatted(body), expected) << body;
}

// Texts appear without quotes, so an empty string leaves nothing. Keys sort by byte, which puts
// "B" (0x42) before "a" (0x61).
TEST(FormatValue, OtherKinds) {
  EXPECT_EQ(formatValue(nullptr), "<nil>");
  const std::pair<std::string, std::string> cases[] = {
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
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(formatted(body), expected) << body;
}

// {"k":{"k":...1...}} nested `depth` levels, and its "%v" rendering.
std::pair<std::string, std::string> nestedMaps(std::size_t depth) {
  std::string body;
  std::string shown;
  for (std::size_t i = 0; i < depth; ++i) {
    body += "{\"k\":";
    shown += "map[k:";
  }
  // A depth of 2 gives {"k":{"k":1}} and map[k:map[k:1]].
  return {body + "1" + std::string(depth, '}'), shown + "1" + std::string(depth, ']')};
}

TEST(FormatValue, DeepValues) {
  // On a small stack, code that recursed once per level would risk overflowing at this depth.
  ASSERT_TRUE(json::testing::runOnSmallStack([] {
    const std::size_t depth = 10000;
    // Nested arrays with no elements beside each other need no separator, so the rendering equals
    // the body.
    EXPECT_EQ(formatted(std::string(depth, '[') + std::string(depth, ']')),
              std::string(depth, '[') + std::string(depth, ']'));
    const auto [body, shown] = nestedMaps(depth);
    EXPECT_EQ(formatted(body), shown);
    // The status record sorts and keeps such a value (one level goes to the reply).
    const auto [inner, innerShown] = nestedMaps(depth - 2);
    // The reply's two enclosing objects bring the 9998 levels of inner back to 10000.
    const NodeStatus status = decodeNodeStatus("{\"dht_stats\":{\"k\":" + inner + "}}");
    // A failed ASSERT here returns from the lambda only.
    ASSERT_TRUE(status.dhtStats.has_value());
    EXPECT_EQ(formatValue(status.dhtStats->find("k")), innerShown);
  }));
}

}  // namespace
}  // namespace viravi::commands::reference
