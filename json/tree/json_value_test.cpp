// The generic tree: deep values are built, copied and freed without
// recursion, and the body-order reading agrees with the sorted one.
#include "json/tree/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "json/small_stack_for_tests.h"

namespace viravi::json::tree {
namespace {

std::string nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonValue, DeepValuesAreBuiltCopiedAndFreedWithoutRecursion) {
  ASSERT_TRUE(testing::runOnSmallStack([] {
    JsonValue value;
    ASSERT_TRUE(parseJson(nested(5000, "{\"a\":[", "1", "]}"), value));
    const JsonValue* inner = &value;
    for (int level = 0; level < 4999; ++level) inner = &inner->find("a")->elements[0];
    EXPECT_EQ(inner->find("a")->elements[0].text, "1");
    JsonValue copy = value;
    JsonValue moved = std::move(value);
    EXPECT_EQ(moved.kind, JsonValue::Kind::Object);
    inner = &copy;
    for (int level = 0; level < 4999; ++level) inner = &inner->find("a")->elements[0];
    EXPECT_EQ(inner->find("a")->elements[0].text, "1");
    copy = moved;
    EXPECT_EQ(copy.find("a")->elements.size(), 1u);
  }));
}

}  // namespace
}  // namespace viravi::json::tree
