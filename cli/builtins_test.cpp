#include "cli/builtins.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTree;

std::vector<std::string> childNames(const Command& cmd) {
  std::vector<std::string> names;
  for (const auto& child : cmd.children()) names.push_back(child->name());
  return names;
}

TEST(BuiltinsTest, HelpThenCompletionAreAttachedAfterTheProgramsCommands) {
  const auto root = testing::viraviTopLevel();
  completeTree(*root, {});
  EXPECT_EQ(childNames(*root),
            (std::vector<std::string>{"status", "identity", "peer", "message", "group", "dht",
                                      "mailbox", "a2a", "topic", "ack", "help", "completion"}));
  EXPECT_EQ(root->helpCommand(), root->findChild("help"));
  EXPECT_EQ(childNames(*root->findChild("completion")),
            (std::vector<std::string>{"bash", "zsh", "fish", "powershell"}));
}

TEST(BuiltinsTest, CompletingTwiceAddsNothing) {
  const auto root = testing::viraviTopLevel();
  completeTree(*root, {});
  completeTree(*root, {});
  EXPECT_EQ(root->children().size(), 12u);
}

TEST(BuiltinsTest, AnExistingCompletionCommandIsKept) {
  Command root("tool", "t");
  Command& own = root.add("completion", "mine");
  own.handler([](Command&, const std::vector<std::string>&, Io& io) {
    io.out << "own\n";
    return 0;
  });
  completeTree(root, {});
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"completion", "help"}));
  EXPECT_EQ(root.findChild("completion"), &own);
}

TEST(BuiltinsTest, ARootWithoutChildrenGetsNoBuiltins) {
  Command root("tool", "t");
  completeTree(root, {});
  EXPECT_TRUE(root.children().empty());
}

TEST(BuiltinsTest, ShellOptionsAndTexts) {
  const auto root = testing::viraviTopLevel();
  completeTree(*root, {});
  for (const auto& shell : root->findChild("completion")->children()) {
    EXPECT_EQ(shell->shortDescription(), "Generate the autocompletion script for " + shell->name());
    ASSERT_EQ(shell->localOptions().size(), 1u);
    const Option& o = shell->localOptions()[0];
    EXPECT_EQ(o.name, "no-descriptions");
    EXPECT_EQ(o.shorthand, 0);
    EXPECT_EQ(o.kind, OptionKind::Bool);
    EXPECT_EQ(o.help, "disable completion descriptions");
    EXPECT_EQ(shell->disableFlagsInUseLine, shell->name() == "bash");
  }
}

TEST(CompletionScriptTest, DefaultWriterWritesAComment) {
  TestTree tree;
  const Outcome o = tree.run({"completion", "bash"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "# viravi completion for bash is not available in this build\n");
  EXPECT_EQ(o.err, "");
}

TEST(CompletionScriptTest, TheRootsWriterIsCalledWithShellNameAndDescriptions) {
  struct Seen {
    std::string shell, root;
    bool descriptions;
  };
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, Seen>>{
           {{"completion", "zsh"}, {"zsh", "viravi", true}},
           {{"completion", "fish", "--no-descriptions"}, {"fish", "viravi", false}},
           {{"-n", "x", "completion", "powershell"}, {"powershell", "viravi", true}},
           {{"completion", "bash", "--no-descriptions=false"}, {"bash", "viravi", true}}}) {
    TestTree tree;
    Seen seen{"", "", false};
    setCompletionScriptWriter(tree.root(), [&seen](std::ostream& out, std::string_view shell,
                                                   std::string_view rootName, bool descriptions) {
      seen = {std::string(shell), std::string(rootName), descriptions};
      out << "script\n";
    });
    const Outcome o = tree.run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "script\n");
    EXPECT_EQ(seen.shell, expected.shell);
    EXPECT_EQ(seen.root, expected.root);
    EXPECT_EQ(seen.descriptions, expected.descriptions);
  }
}

TEST(CompletionRequestTest, AttachedOnlyWhenTheFirstCommandWordNamesIt) {
  int built = 0;
  auto factory = [&built](Command&, std::string_view) {
    ++built;
    auto request = std::make_unique<Command>("__complete [command-line]", "completion request");
    request->aliases = {"__completeNoDesc"};
    request->hidden = true;
    request->handler([](Command& cmd, const std::vector<std::string>& args, Io& io) {
      io.out << cmd.name() << ":" << args.size() << "\n";
      return 0;
    });
    return request;
  };
  {
    TestTree tree;
    setCompletionRequestCommand(tree.root(), factory);
    EXPECT_FALSE(isCompletionRequest(tree.root(), {"status", "__complete"}));
    EXPECT_EQ(tree.run({"status"}).status, 0);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(tree.root().findChild("__complete"), nullptr);
  }
  {
    TestTree tree;
    setCompletionRequestCommand(tree.root(), factory);
    EXPECT_TRUE(isCompletionRequest(tree.root(), {"__complete", "st"}));
    const Outcome o = tree.run({"__complete", "st"});
    EXPECT_EQ(built, 1);
    EXPECT_EQ(o.out, "__complete:1\n");
    EXPECT_EQ(tree.run({"help"}).out.find("__complete"), std::string::npos);
  }
  {
    TestTree tree;
    setCompletionRequestCommand(tree.root(), factory);
    EXPECT_TRUE(isCompletionRequest(tree.root(), {"-n", "x", "__completeNoDesc", "a", "b"}));
    EXPECT_EQ(tree.run({"-n", "x", "__completeNoDesc", "a", "b"}).out, "__complete:2\n");
  }
  {
    TestTree tree;  // no factory: an unknown command like any other
    EXPECT_FALSE(isCompletionRequest(tree.root(), {"__complete"}));
    const Outcome o = tree.run({"__complete"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("Error: unknown command \"__complete\" for \"viravi\"", 0), 0u);
  }
}

}  // namespace
}  // namespace viravi::cli
