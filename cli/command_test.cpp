#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/option_set.h"
#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::TestTree;

TEST(CommandTest, NameAndPath) {
  TestTree tree;
  EXPECT_EQ(tree.root().name(), "viravi");
  EXPECT_EQ(tree.root().path(), "viravi");
  EXPECT_EQ(tree.find("group send").name(), "send");
  EXPECT_EQ(tree.find("group send").path(), "viravi group send");
  EXPECT_EQ(&tree.find("group send").root(), &tree.root());
}

TEST(CommandTest, DeclaredDefaults) {
  Command cmd("x", "x");
  cmd.textOption("t", 0, "", "dflt").listOption("l", 0, "").boolOption("b", 0, "", true);
  const auto& o = cmd.localOptions();
  EXPECT_EQ(o[0].defaultText, "dflt");
  EXPECT_EQ(o[0].text, "dflt");
  EXPECT_EQ(o[1].defaultText, "[]");
  EXPECT_TRUE(o[1].items.empty());
  EXPECT_EQ(o[2].defaultText, "true");
  EXPECT_TRUE(o[2].flag);
  EXPECT_EQ(cmd.text("t"), "dflt");
  EXPECT_TRUE(cmd.flag("b"));
}

TEST(CommandTest, LookupsPreferOwnOptionsThenAncestors) {
  Command root("r", "r");
  root.persistentTextOption("node", 'n', "", "root-default");
  root.persistentTextOption("shadow", 0, "", "from-root");
  Command& leaf = root.add("leaf", "l");
  leaf.textOption("shadow", 0, "", "from-leaf");
  EXPECT_EQ(leaf.text("node"), "root-default");
  EXPECT_EQ(leaf.text("shadow"), "from-leaf");
  EXPECT_EQ(leaf.text("nosuch"), "");
  EXPECT_TRUE(leaf.list("node").empty());  // wrong kind yields an empty value
  EXPECT_FALSE(leaf.flag("node"));
  ASSERT_EQ(inheritedOptionSet(leaf).size(), 1u);
  EXPECT_EQ(inheritedOptionSet(leaf)[0]->name, "node");
  EXPECT_EQ(localOptionSet(root).size(), 2u);
  EXPECT_TRUE(inheritedOptionSet(root).empty());
}

TEST(CommandTest, HelpOptionIsAddedOnce) {
  TestTree tree;
  Command& join = tree.find("group join");
  join.addHelpOption();
  join.addHelpOption();
  int helps = 0;
  for (const Option& o : join.localOptions()) helps += o.name == "help";
  EXPECT_EQ(helps, 1);
  const Option* help = findOption(join, "help");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shorthand, 'h');
  EXPECT_EQ(help->help, "help for join");
  EXPECT_EQ(help->kind, OptionKind::Bool);
  EXPECT_EQ(help->defaultText, "false");
}

TEST(CommandTest, HelpOptionLeavesATakenShorthandAlone) {
  Command cmd("x", "x");
  cmd.boolOption("human", 'h', "human output");
  cmd.addHelpOption();
  EXPECT_EQ(findOption(cmd, "help")->shorthand, 0);
  EXPECT_EQ(findShorthand(cmd, 'h')->name, "human");
}

TEST(CommandTest, ShowHelpAddsTheHelpOption) {
  TestTree tree;
  std::ostringstream out;
  tree.find("status").showHelp(out);
  EXPECT_NE(out.str().find("  -h, --help   help for status\n"), std::string::npos);
}

TEST(CommandTest, FindChildByNameOrAlias) {
  TestTree tree;
  tree.find("group").aliases = {"groups"};
  EXPECT_EQ(tree.root().findChild("groups"), &tree.find("group"));
  EXPECT_EQ(tree.root().findChild("Group"), nullptr);
}

}  // namespace
}  // namespace viravi::cli
