// The generic tree: deep values are built, copied and freed without
// recursion.
#include "json/tree/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "json/small_stack_for_tests.h"

namespace viravi::json::tree {
namespace {

TEST(JsonValue, DeepValuesAreBuiltCopiedAndFreedWithoutRecursion) {
  ASSERT_TRUE(testing::runOnSmallStack([] {
    std::string body;
    // Each round opens an object and an array, so 5000 rounds nest 10000 containers.
    for (int level = 0; level < 5000; ++level) body += "{\"a\":[";
    body += "1";
    for (int level = 0; level < 5000; ++level) body += "]}";
    JsonValue value;
    ASSERT_TRUE(parseJson(body, value));
    const JsonValue* inner = &value;
    // Each step passes one object and its array, so 4999 steps from the outermost object reach the
    // 5000th, whose array holds the 1.
    for (int level = 0; level < 4999; ++level) inner = &inner->find("a")->elements[0];
    EXPECT_EQ(inner->find("a")->elements[0].text, "1");
    JsonValue copy = value;
    JsonValue moved = std::move(value);
    EXPECT_EQ(moved.kind, JsonValue::Kind::Object);
    inner = &copy;
    for (int level = 0; level < 4999; ++level) inner = &inner->find("a")->elements[0];
    EXPECT_EQ(inner->find("a")->elements[0].text, "1");
    // The target already holds a deep tree, so this releases one as well as copying another; the
    // locals are then freed as the lambda returns, still on the small stack.
    copy = moved;
    EXPECT_EQ(copy.find("a")->elements.size(), 1u);
  }));
}

}  // namespace
}  // namespace viravi::json::tree
