#include "cli/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/parse.h"
#include "cli/program.h"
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

// A command refers to literals where it is given them, and keeps its own
// copy of every text made at run time: each text below is made in a buffer
// that is overwritten and freed before the command is read, long texts
// (on the heap) and short ones (in the string itself) alike.
TEST(CommandTest, KeepsTheTextsMadeAtRunTime) {
  struct Case {
    std::string usage, shortDescription, longDescription, name, help, defaultValue;
  };
  const std::vector<Case> cases = {
      {"run <file>", "r", "l", "mode", "m", "fast"},
      {"a-command-named-at-length <with-an-argument-of-some-length>",
       "a short description longer than a string holds in place",
       "a long description, long enough to be kept on the heap", "an-option-of-some-length",
       "the help of an option, too long to be kept in place", "a default of some length too"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Command> cmd;
    {
      Case made = c;
      cmd = std::make_unique<Command>(made.usage, made.shortDescription, made.longDescription);
      cmd->textOption(made.name, 0, made.help, made.defaultValue);
      for (std::string* text : {&made.usage, &made.shortDescription, &made.longDescription,
                                &made.name, &made.help, &made.defaultValue})
        text->assign(text->size(), '#');
    }
    EXPECT_EQ(cmd->usage(), c.usage);
    EXPECT_EQ(cmd->name(), c.usage.substr(0, c.usage.find(' ')));
    EXPECT_EQ(cmd->shortDescription(), c.shortDescription);
    EXPECT_EQ(cmd->longDescription(), c.longDescription);
    const Option& o = cmd->localOptions().at(0);
    EXPECT_EQ(o.name, c.name);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.defaultText, c.defaultValue);
    EXPECT_EQ(parseOptions(*cmd, {}).values.text(c.name), c.defaultValue);
  }
}

// Listing a command with children declared on demand (the parent's help, a
// suggestion) does not declare them; the explicit step does, once, and
// reading them before it is a fault rather than an empty list.
TEST(CommandTest, ChildrenOnDemandAreDeclaredOnceByTheExplicitStep) {
  Command root("tool", "t");
  int declared = 0;
  Command& group = root.add("group", "a group").childrenOnDemand([&declared](Command& self) {
    ++declared;
    self.add("leaf", "a leaf").handler([](const Invocation&, Io&) { return 0; });
  });
  EXPECT_NE(root.helpText().find("\n  group       a group"), std::string::npos) << root.helpText();
  EXPECT_EQ(declared, 0);
  EXPECT_TRUE(group.childrenPending());
  EXPECT_THROW(group.children(), std::logic_error);
  io::StringWriter out, err;
  EXPECT_EQ(run(Program{.root = root}, {"group", "leaf"}, Io{out, err}), 0);
  EXPECT_EQ(declared, 1);
  group.declareChildren();
  ASSERT_NE(group.findChild("leaf"), nullptr);
  EXPECT_EQ(group.findChild("leaf")->path(), "tool group leaf");
  group.add("later", "added after");
  EXPECT_EQ(declared, 1);
  ASSERT_EQ(group.children().size(), 2u);
  EXPECT_EQ(group.children()[1]->name(), "later");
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
