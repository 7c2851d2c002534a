/*
 * Checks which commands completeTree adds, in what order and under which conditions, and what the
 * added ones do when run. The tree tests call completeTree directly on a root and inspect its
 * children; the script and request tests go through TestTool's run and compare status and output.
 * Lambdas stand in for the program's script writer and request factory and record how they were
 * called.
 */
#include "cli/builtins.h"

#include <gtest/gtest.h>

#include "cli/test_tool.h"
#include "io/string_writer.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTool;

// Declares the children first, because children() throws for a command such as `completion` whose
// children are still on demand.
std::vector<std::string> childNames(Command& cmd) {
  std::vector<std::string> names;
  for (const auto& child : cmd.declareChildren().children()) names.emplace_back(child->name());
  return names;
}

// The order matters as much as the names: the tool's five commands come first, and the built-in
// ones are appended behind them.
TEST(BuiltinsTest, HelpThenCompletionAreAttachedAfterTheProgramsCommands) {
  TestTool tool;
  completeTree(Program{.root = tool.root()}, {});
  EXPECT_EQ(childNames(tool.root()), (std::vector<std::string>{"status", "note", "mail", "tag",
                                                               "probe", "help", "completion"}));
  EXPECT_EQ(tool.root().helpCommand(), tool.root().findChild("help"));
  EXPECT_EQ(childNames(*tool.root().findChild("completion")),
            (std::vector<std::string>{"bash", "zsh", "fish", "powershell"}));
}

TEST(BuiltinsTest, CompletingTwiceAddsNothing) {
  TestTool tool;
  completeTree(Program{.root = tool.root()}, {});
  completeTree(Program{.root = tool.root()}, {});
  // Five commands of the tool plus `help` and `completion`; a repeated attachment would give more.
  EXPECT_EQ(tool.root().children().size(), 7u);
}

TEST(BuiltinsTest, AnExistingCompletionCommandIsKept) {
  Command root("tool", "t");
  Command& own = root.add("completion", "mine");
  own.handler([](const Invocation&, Io& io) {
    io.out << "own\n";
    return 0;
  });
  completeTree(Program{.root = root}, {});
  // The program's own command was there before completeTree ran, so `help` follows it here.
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"completion", "help"}));
  // Compares addresses, so a replacement with the same name would fail too.
  EXPECT_EQ(root.findChild("completion"), &own);
}

TEST(BuiltinsTest, ARootWithoutChildrenGetsNoBuiltins) {
  Command root("tool", "t");
  completeTree(Program{.root = root}, {});
  EXPECT_TRUE(root.children().empty());
}

TEST(BuiltinsTest, ShellOptionsAndTexts) {
  TestTool tool;
  completeTree(Program{.root = tool.root()}, {});
  for (const auto& shell : tool.root().findChild("completion")->declareChildren().children()) {
    EXPECT_EQ(shell->shortDescription(),
              std::string("Generate the autocompletion script for ").append(shell->name()));
    // An assertion that stops the test, since the next line reads element 0.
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
  const Outcome o = TestTool().run({"completion", "bash"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "# tool completion for bash is not available in this build\n");
  EXPECT_EQ(o.err, "");
}

TEST(CompletionScriptTest, TheProgramsWriterIsCalledWithShellNameAndDescriptions) {
  struct Seen {
    std::string shell, root;
    bool descriptions;
  };
  // The third case puts an option with a value ahead of the command, so "x" must not be taken for
  // the command word. The fourth sets the negative option to false, which must leave descriptions
  // on.
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, Seen>>{
           {{"completion", "zsh"}, {"zsh", "tool", true}},
           {{"completion", "fish", "--no-descriptions"}, {"fish", "tool", false}},
           {{"-s", "x", "completion", "powershell"}, {"powershell", "tool", true}},
           {{"completion", "bash", "--no-descriptions=false"}, {"bash", "tool", true}}}) {
    TestTool tool;
    Seen seen{"", "", false};
    // The writer's views are copied into strings, so that they can still be compared after the
    // run.
    const Outcome o = tool.run(args, [&seen](io::Writer& out, std::string_view shell,
                                             std::string_view rootName, bool descriptions) {
      seen = {std::string(shell), std::string(rootName), descriptions};
      out << "script\n";
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "script\n");
    EXPECT_EQ(seen.shell, expected.shell);
    EXPECT_EQ(seen.root, expected.root);
    EXPECT_EQ(seen.descriptions, expected.descriptions);
  }
}

TEST(CompletionRequestTest, AttachedOnlyWhenTheFirstCommandWordNamesIt) {
  // Counts factory calls, to show that the request command is built only for a run that asks for
  // it.
  int built = 0;
  const CompletionRequestFactory factory = [&built](std::string_view) {
    ++built;
    auto request =
        std::make_unique<Command>(Text("__complete [command-line]"), Text("completion request"));
    request->aliases = {"__completeNoDesc"};
    request->hidden = true;
    request->handler([](const Invocation& call, Io& io) {
      io.out << call.command.name() << ":" << call.args.size() << "\n";
      return 0;
    });
    return request;
  };
  {
    TestTool tool;
    // The first command word is "status", so the later "__complete" is a plain argument and makes
    // no request.
    EXPECT_FALSE(isCompletionRequest(Program{tool.root(), {}, factory}, {"status", "__complete"}));
    EXPECT_EQ(tool.run({"status"}, {}, factory).status, 0);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(tool.root().findChild("__complete"), nullptr);
  }
  {
    TestTool tool;
    EXPECT_TRUE(isCompletionRequest(Program{tool.root(), {}, factory}, {"__complete", "st"}));
    const Outcome o = tool.run({"__complete", "st"}, {}, factory);
    // One call in total: isCompletionRequest above answered without building anything, and the run
    // built the command once.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(o.out, "__complete:1\n");
    // Hidden commands must stay out of the help text, even in a tool that has already served a
    // request.
    EXPECT_EQ(tool.run({"help"}, {}, factory).out.find("__complete"), std::string::npos);
  }
  {
    TestTool tool;
    EXPECT_TRUE(isCompletionRequest(Program{tool.root(), {}, factory},
                                    {"-s", "x", "__completeNoDesc", "a", "b"}));
    // The alias was typed, yet the command reports its primary name. The count is 2 because only
    // "a" and "b" follow the command word.
    EXPECT_EQ(tool.run({"-s", "x", "__completeNoDesc", "a", "b"}, {}, factory).out,
              "__complete:2\n");
  }
  {
    TestTool tool;  // no factory: an unknown command like any other
    EXPECT_FALSE(isCompletionRequest(Program{.root = tool.root()}, {"__complete"}));
    const Outcome o = tool.run({"__complete"});
    EXPECT_EQ(o.status, 1);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(o.err.rfind("Error: unknown command \"__complete\" for \"tool\"", 0), 0u);
  }
}

}  // namespace
}  // namespace viravi::cli
