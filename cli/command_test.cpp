#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/option_set.h"
#include "cli/parse.h"
#include "cli/test_tool.h"
#include "cli/values.h"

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

TEST(CommandTest, LookupsPreferOwnOptionsThenAncestors) {
  Command root("r", "r");
  root.persistentTextOption("node", 'n', "", "root-default");
  root.persistentTextOption("shadow", 0, "", "from-root");
  Command& leaf = root.add("leaf", "l");
  leaf.textOption("shadow", 0, "", "from-leaf");
  const Values values = parseOptions(leaf, {}).values;
  EXPECT_EQ(values.text("node"), "root-default");
  EXPECT_EQ(values.text("shadow"), "from-leaf");
  const OptionSet leafOptions(leaf, HelpOption::Omitted);
  ASSERT_EQ(leafOptions.inherited().size(), 1u);
  EXPECT_EQ(leafOptions.inherited()[0]->name, "node");
  EXPECT_EQ(OptionSet(root, HelpOption::Omitted).local().size(), 2u);
  EXPECT_TRUE(OptionSet(root, HelpOption::Omitted).inherited().empty());
}

TEST(CommandTest, HelpOptionIsAcceptedOnceAndOnlyWhenIncluded) {
  TestTool tool;
  const Command& open = tool.find("note open");
  const OptionSet options(open, HelpOption::Included);
  int helps = 0;
  for (const Option* o : options.all()) helps += o->name == "help";
  EXPECT_EQ(helps, 1);
  const Option* help = options.byName("help");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shorthand, 'h');
  EXPECT_EQ(help->help, "help for open");
  EXPECT_EQ(help->kind, OptionKind::Bool);
  EXPECT_EQ(help->defaultText, "false");
  EXPECT_EQ(OptionSet(open, HelpOption::Omitted).byName("help"), nullptr);
  // The declaration itself never gains it.
  EXPECT_EQ(open.localOptions().size(), 1u);
}

TEST(CommandTest, HelpOptionLeavesATakenShorthandAlone) {
  Command cmd("x", "x");
  cmd.boolOption("human", 'h', "human output");
  const OptionSet options(cmd, HelpOption::Included);
  EXPECT_EQ(options.byName("help")->shorthand, 0);
  EXPECT_EQ(options.byShorthand('h')->name, "human");
}

TEST(CommandTest, ShowingHelpLeavesTheCommandAsDeclared) {
  TestTool tool;
  const Command& status = tool.find("status");
  std::ostringstream out;
  status.showHelp(out);
  EXPECT_NE(out.str().find("  -h, --help   help for status\n"), std::string::npos) << out.str();
  EXPECT_TRUE(status.localOptions().empty());
  EXPECT_EQ(status.helpText(), out.str());
}

TEST(CommandTest, FindChildByNameOrAlias) {
  TestTool tool;
  tool.find("note").aliases = {"notes"};
  EXPECT_EQ(tool.root().findChild("notes"), &tool.find("note"));
  EXPECT_EQ(tool.root().findChild("Note"), nullptr);
}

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
