/*
 * Checks how an option set resolves names across a command and its parent, and when the help
 * option joins it. The trees are built by hand or taken from the shared test tool, and the sets
 * are queried directly, apart from one check that goes through the parser's default values.
 */
#include "cli/option_set.h"

#include <gtest/gtest.h>

#include "cli/parse.h"
#include "cli/test_tool.h"
#include "cli/values.h"

namespace viravi::cli {
namespace {

using testing::TestTool;

TEST(OptionSetTest, LookupsPreferOwnOptionsThenAncestors) {
  Command root("r", "r");
  root.persistentTextOption("node", 'n', "", "root-default");
  root.persistentTextOption("shadow", 0, "", "from-root");
  Command& leaf = root.add("leaf", "l");
  leaf.textOption("shadow", 0, "", "from-leaf");
  const Values values = parseOptions(leaf, {}).values;
  EXPECT_EQ(values.text("node"), "root-default");
  EXPECT_EQ(values.text("shadow"), "from-leaf");
  const OptionSet leafOptions(leaf, HelpOption::Omitted);
  // The root declares two persistent options, but "shadow" is hidden by the leaf's own, so one is
  // left to inherit.
  ASSERT_EQ(leafOptions.inherited().size(), 1u);
  EXPECT_EQ(leafOptions.inherited()[0]->name, "node");
  EXPECT_EQ(OptionSet(root, HelpOption::Omitted).local().size(), 2u);
  EXPECT_TRUE(OptionSet(root, HelpOption::Omitted).inherited().empty());
}

TEST(OptionSetTest, HelpOptionIsAcceptedOnceAndOnlyWhenIncluded) {
  TestTool tool;
  const Command& open = tool.find("note open");
  const OptionSet options(open, HelpOption::Included);
  int helps = 0;
  // Counts in all(), which keeps repeated names; byName() stops at the first match and would hide
  // a second one.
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

TEST(OptionSetTest, HelpOptionLeavesATakenShorthandAlone) {
  Command cmd("x", "x");
  cmd.boolOption("human", 'h', "human output");
  const OptionSet options(cmd, HelpOption::Included);
  EXPECT_EQ(options.byName("help")->shorthand, 0);
  // The help option was given no shorthand, so 'h' still reaches the declared option.
  EXPECT_EQ(options.byShorthand('h')->name, "human");
}

}  // namespace
}  // namespace viravi::cli
