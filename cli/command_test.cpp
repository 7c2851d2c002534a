/*
 * Checks command declarations on the tree that TestTool builds and on one bare Command: names and
 * paths, stored defaults, help output and child lookup.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include "cli/parse.h"
#include "cli/test_tool.h"
#include "cli/values.h"
#include "io/string_writer.h"

namespace viravi::cli {
namespace {

using testing::TestTool;

TEST(CommandTest, NameAndPath) {
  TestTool tool;
  EXPECT_EQ(tool.root().name(), "tool");
  EXPECT_EQ(tool.root().path(), "tool");
  EXPECT_EQ(tool.find("note append").name(), "append");
  EXPECT_EQ(tool.find("note append").path(), "tool note append");
  EXPECT_EQ(&tool.find("note append").root(), &tool.root());
}

// The indexes rely on options keeping their declaration order. An empty line still yields "dflt"
// for `t` while given("t") stays false, so a default can be told from a typed value.
TEST(CommandTest, DeclaredDefaults) {
  Command cmd("x", "x");
  cmd.textOption("t", 0, "", "dflt").listOption("l", 0, "").boolOption("b", 0, "", true);
  const auto& o = cmd.localOptions();
  EXPECT_EQ(o[0].defaultText, "dflt");
  EXPECT_EQ(o[1].defaultText, "[]");
  EXPECT_EQ(o[2].defaultText, "true");
  const Values values = parseOptions(cmd, {}).values;
  EXPECT_EQ(values.text("t"), "dflt");
  EXPECT_TRUE(values.list("l").empty());
  EXPECT_TRUE(values.flag("b"));
  EXPECT_FALSE(values.given("t"));
}

// The help option shows up in the listing without being added to the declaration, so
// localOptions() must still be empty afterwards.
TEST(CommandTest, ShowingHelpLeavesTheCommandAsDeclared) {
  TestTool tool;
  const Command& status = tool.find("status");
  io::StringWriter out;
  status.showHelp(out);
  EXPECT_NE(out.str().find("  -h, --help   help for status\n"), std::string::npos) << out.str();
  EXPECT_TRUE(status.localOptions().empty());
  EXPECT_EQ(status.helpText(), out.str());
}

// Lookup is case-sensitive, and an alias yields the same object as the name.
TEST(CommandTest, FindChildByNameOrAlias) {
  TestTool tool;
  tool.find("note").aliases = {"notes"};
  EXPECT_EQ(tool.root().findChild("notes"), &tool.find("note"));
  EXPECT_EQ(tool.root().findChild("Note"), nullptr);
}

}  // namespace
}  // namespace viravi::cli
