#include "cli/values.h"

#include <gtest/gtest.h>

#include "cli/parse.h"
#include "cli/test_tool.h"

namespace viravi::cli {
namespace {

using testing::TestTool;

TEST(ValuesTest, ParsedValuesReachTheHandlerNotTheDeclaration) {
  TestTool tool;
  ASSERT_EQ(tool.run({"-s", "http://elsewhere:1", "note", "append", "-i", "N1", "hello"}).status,
            0);
  ASSERT_EQ(tool.calls().size(), 1u);
  const Values& values = tool.calls()[0].values;
  EXPECT_EQ(values.text("id"), "N1");
  EXPECT_TRUE(values.given("id"));
  EXPECT_EQ(values.text("text"), "");
  EXPECT_FALSE(values.given("text"));
  EXPECT_EQ(values.text("server"), "http://elsewhere:1");
  EXPECT_FALSE(values.flag("help"));
  // A second run on the same tree starts from the defaults again.
  ASSERT_EQ(tool.run({"note", "append"}).status, 0);
  EXPECT_EQ(tool.calls()[1].values.text("id"), "");
  EXPECT_EQ(tool.calls()[1].values.text("server"), TestTool::kServerDefault);
}

TEST(ValuesTest, AskingForAnOptionTheCommandDoesNotAcceptFailsLoudly) {
  TestTool tool;
  const Values values = parseOptions(tool.find("note open"), {"-i", "N1"}).values;
  EXPECT_TRUE(values.accepts("id"));
  EXPECT_TRUE(values.accepts("server"));
  EXPECT_FALSE(values.accepts("serv"));
  EXPECT_FALSE(values.accepts("text"));  // another leaf's option
  // A debug build stops the program with a message naming the option;
  // other builds answer with the empty value.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(values.text("serv"), ""), "option \"serv\" is not declared");
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(values.given("text")), "option \"text\" is not declared");
  EXPECT_DEBUG_DEATH(EXPECT_TRUE(values.list("id").empty()), "option \"id\" is not a list option");
  EXPECT_DEBUG_DEATH(EXPECT_FALSE(values.flag("id")), "option \"id\" is not a boolean option");
}

}  // namespace
}  // namespace viravi::cli
