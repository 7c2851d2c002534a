/*
 * Compares help and usage texts with expected text, mostly character for character. The
 * option-line and layout tests build small commands by hand to isolate one rule each, while the
 * HelpTest tests send whole argument lists through TestTool, so they also cover command search and
 * the built-in commands. A change to a heading, a blank line or the column arithmetic in the help
 * code will therefore fail many of these at once.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include "cli/builtins.h"
#include "cli/test_tool.h"

namespace viravi::cli {
namespace {

using testing::TestTool;

// Options are declared out of order and come back sorted. The longest left parts, those of count
// and tags, have 20 characters, so help begins after 23; color has no shorthand and is indented to
// match. Defaults show just for color and mode, the two that differ from their kind's zero value.
TEST(OptionLinesTest, AlignsHelpThreeBlanksAfterTheLongestLeftPart) {
  Command cmd("probe", "p");
  cmd.boolOption("verbose", 'v', "talk more")
      .boolOption("color", 0, "use colour", true)
      .textOption("count", 'c', "how many")
      .textOption("mode", 'm', "mode name", "fast")
      .listOption("tags", 'T', "tag list");
  std::vector<const Option*> options;
  for (const Option& o : cmd.localOptions()) options.push_back(&o);
  EXPECT_EQ(optionLines(options),
            "      --color          use colour (default true)\n"
            "  -c, --count string   how many\n"
            "  -m, --mode string    mode name (default \"fast\")\n"
            "  -T, --tags strings   tag list\n"
            "  -v, --verbose        talk more\n");
}

// "  -i, --id string" has 17 characters and three blanks follow, which gives the 20 blanks before
// the second line.
TEST(OptionLinesTest, ContinuesMultiLineHelpUnderTheHelpColumn) {
  Command cmd("x", "x");
  cmd.textOption("id", 'i', "first\nsecond");
  std::vector<const Option*> options{&cmd.localOptions()[0]};
  EXPECT_EQ(optionLines(options),
            "  -i, --id string   first\n" + std::string(20, ' ') + "second\n");
}

TEST(OptionLinesTest, QuotesTextDefaultsOnly) {
  Command cmd("x", "x");
  cmd.textOption("addr", 0, "where", "a\"b\n").boolOption("on", 0, "on", true);
  std::vector<const Option*> options{&cmd.localOptions()[0], &cmd.localOptions()[1]};
  EXPECT_EQ(optionLines(options),
            "      --addr string   where (default \"a\\\"b\\n\")\n"
            "      --on            on (default true)\n");
}

// Shares one TestTool among the calls of a test; the framework makes a new fixture, and so a new
// tool, for each test.
class HelpTest : public ::testing::Test {
 protected:
  // Returns standard output and checks on the way that the run succeeded and wrote nothing to
  // standard error. EXPECT is used because ASSERT cannot return from a function with a result.
  std::string helpOf(const std::vector<std::string>& args) {
    const testing::Outcome o = tool_.run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    return o.out;
  }
  TestTool tool_;
};

// The server option belongs to the root, so this line stands under "Flags:" there and under
// "Global Flags:" for the commands below. Its spacing holds only while its left part is the widest
// of its section.
const char* const kServerLine =
    "  -s, --server string   server address (default \"http://localhost:8080\")\n";

// The longest name, completion, has 10 characters, so the minimum width of 11 applies and two
// blanks follow it. The -h line is padded to the server option's column, since both stand in one
// section.
TEST_F(HelpTest, RootHelpListsChildrenSortedWithHelpAndCompletion) {
  const std::string expected =
      std::string(TestTool::kRootLong) +
      "\n\n"
      "Usage:\n"
      "  tool [command]\n"
      "\n"
      "Available Commands:\n"
      "  completion  Generate the autocompletion script for the specified shell\n"
      "  help        Help about any command\n"
      "  mail        Send and read mail\n"
      "  note        Work with notes\n"
      "  probe       Try every option kind\n"
      "  status      Show the state\n"
      "  tag         Tag notes\n"
      "\n"
      "Flags:\n"
      "  -h, --help            help for tool\n" +
      std::string(kServerLine) +
      "\n"
      "Use \"tool [command] --help\" for more information about a command.\n";
  EXPECT_EQ(helpOf({}), expected);
  EXPECT_EQ(helpOf({"-h"}), expected);
  EXPECT_EQ(helpOf({"--help"}), expected);
  EXPECT_EQ(helpOf({"help"}), expected);
  // A given server address leaves the help text as it was: the default shown is the declared one,
  // not the current value.
  EXPECT_EQ(helpOf({"-s", "http://elsewhere:1"}), expected);
}

// Each section finds its own help column: 23 characters under "Flags:", 24 under "Global Flags:".
TEST_F(HelpTest, LeafHelpHasFlagsAndGlobalFlags) {
  EXPECT_EQ(helpOf({"probe", "--help"}),
            "Try every option kind\n"
            "\n"
            "Usage:\n"
            "  tool probe <a> <b> [flags]\n"
            "\n"
            "Flags:\n"
            "      --color          use colour (default true)\n"
            "  -c, --count string   how many\n"
            "  -h, --help           help for probe\n"
            "  -m, --mode string    mode name (default \"fast\")\n"
            "  -q, --quiet          talk less\n"
            "  -T, --tags strings   tag list\n"
            "  -v, --verbose        talk more\n"
            "\n"
            "Global Flags:\n" +
                std::string(kServerLine));
}

TEST_F(HelpTest, StatusHelpMatchesItsFixedText) {
  EXPECT_EQ(helpOf({"status", "--help"}),
            "Show the state\n"
            "\n"
            "Usage:\n"
            "  tool status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for status\n"
            "\n"
            "Global Flags:\n" +
                std::string(kServerLine));
}

// Only fragments are compared. The empty line closing each one matters: it shows that no further
// option follows in the section.
TEST_F(HelpTest, FlagSectionsOfSendAndPublish) {
  EXPECT_NE(helpOf({"mail", "send", "-h"})
                .find("Usage:\n  tool mail send <user> <message> [flags]\n\n"
                      "Flags:\n"
                      "  -h, --help          help for send\n"
                      "  -t, --text string   message text\n"
                      "  -u, --user string   user to write to\n\n"),
            std::string::npos);
  EXPECT_NE(helpOf({"tag", "publish", "-h"})
                .find("Flags:\n"
                      "      --description string   set description\n"
                      "  -h, --help                 help for publish\n"
                      "      --labels strings       labels (comma-separated)\n"
                      "      --name string          set name\n\n"),
            std::string::npos);
}

TEST_F(HelpTest, GroupHelpIsShownForTheGroupAndUnknownLeaves) {
  const std::string expected =
      "Work with notes\n"
      "\n"
      "Usage:\n"
      "  tool note [command]\n"
      "\n"
      "Available Commands:\n"
      "  append      Append text to a note\n"
      "  create      Create a note\n"
      "  open        Open a note\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for note\n"
      "\n"
      "Global Flags:\n" +
      std::string(kServerLine) +
      "\n"
      "Use \"tool note [command] --help\" for more information about a command.\n";
  EXPECT_EQ(helpOf({"note"}), expected);
  EXPECT_EQ(helpOf({"note", "--help"}), expected);
  EXPECT_EQ(helpOf({"help", "note"}), expected);
  // An unknown name below a group is no error here: the group's own help appears with status 0,
  // with or without the help command in front.
  EXPECT_EQ(helpOf({"note", "nosuch"}), expected);
  EXPECT_EQ(helpOf({"help", "note", "nosuch"}), expected);
}

TEST_F(HelpTest, CompletionHelpListsTheFourShells) {
  EXPECT_EQ(helpOf({"completion"}),
            "Generate the autocompletion script for tool for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script.\n"
            "\n"
            "Usage:\n"
            "  tool completion [command]\n"
            "\n"
            "Available Commands:\n"
            "  bash        Generate the autocompletion script for bash\n"
            "  fish        Generate the autocompletion script for fish\n"
            "  powershell  Generate the autocompletion script for powershell\n"
            "  zsh         Generate the autocompletion script for zsh\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for completion\n"
            "\n"
            "Global Flags:\n" +
                std::string(kServerLine) +
                "\n"
                "Use \"tool completion [command] --help\" for more information about a "
                "command.\n");
}

// The bash command does take options, yet its usage line ends without "[flags]"; this depends on
// disableFlagsInUseLine being set. The other three shells show the usual suffix.
TEST_F(HelpTest, CompletionBashUsageLineHasNoFlagsSuffix) {
  const std::string bash = helpOf({"completion", "bash", "--help"});
  EXPECT_EQ(bash.substr(0, bash.find('\n')),
            "Generate the autocompletion script for the bash shell.");
  EXPECT_NE(bash.find("\n\nUsage:\n  tool completion bash\n\nFlags:\n"
                      "  -h, --help              help for bash\n"
                      "      --no-descriptions   disable completion descriptions\n\n"
                      "Global Flags:\n"),
            std::string::npos)
      << bash;
  EXPECT_NE(helpOf({"completion", "zsh", "--help"}).find("\n  tool completion zsh [flags]\n"),
            std::string::npos);
  EXPECT_NE(helpOf({"completion", "fish", "-h"}).find("\n  tool completion fish [flags]\n"),
            std::string::npos);
  EXPECT_NE(
      helpOf({"completion", "powershell", "-h"}).find("\n  tool completion powershell [flags]\n"),
      std::string::npos);
}

// Loading commands are matched with the line end and tab before them, so each must start an
// indented line of its own. The checks ending in "Usage:" also show that one empty line, and no
// more, separates the description from the usage part.
TEST_F(HelpTest, ShellLongDescriptionsExplainLoading) {
  const std::string bash = helpOf({"help", "completion", "bash"});
  EXPECT_NE(bash.find("'bash-completion'"), std::string::npos);
  EXPECT_NE(bash.find("\n\tsource <(tool completion bash)\n"), std::string::npos);
  EXPECT_NE(bash.find("\n\ttool completion bash | sudo tee /etc/bash_completion.d/tool"),
            std::string::npos);
  EXPECT_NE(bash.find("\nYou will need to start a new shell for this setup to take effect.\n\n"
                      "Usage:"),
            std::string::npos);
  const std::string zsh = helpOf({"help", "completion", "zsh"});
  EXPECT_EQ(zsh.find("Generate the autocompletion script for the zsh shell.\n"), 0u);
  EXPECT_NE(zsh.find("\n\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n"),
            std::string::npos);
  EXPECT_NE(zsh.find("\n\tsource <(tool completion zsh)\n"), std::string::npos);
  const std::string fish = helpOf({"help", "completion", "fish"});
  EXPECT_NE(fish.find("\n\ttool completion fish | source\n"), std::string::npos);
  EXPECT_NE(fish.find("\n\ttool completion fish > ~/.config/fish/completions/tool.fish\n"),
            std::string::npos);
  EXPECT_NE(fish.find("take effect.\n\nUsage:"), std::string::npos);
  const std::string ps = helpOf({"help", "completion", "powershell"});
  EXPECT_EQ(ps.find("Generate the autocompletion script for powershell.\n"), 0u);
  EXPECT_NE(ps.find("\n\ttool completion powershell | Out-String | Invoke-Expression\n"),
            std::string::npos);
  EXPECT_NE(ps.find("powershell\nprofile"), std::string::npos);
}

// Here "[command]" comes from the help command's own usage line, not from having children; since
// that line has no "[flags]", the suffix is still added.
TEST_F(HelpTest, HelpCommandHasItsOwnHelp) {
  EXPECT_EQ(helpOf({"help", "--help"}),
            "Help provides help for any command in the application.\n"
            "Simply type tool help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  tool help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n"
            "\n"
            "Global Flags:\n" +
                std::string(kServerLine));
}

// The hidden name has 16 characters and sets the column although it is not listed, so "short" is
// followed by 11 blanks of padding and one separator.
TEST(HelpLayoutTest, NameColumnWidensForLongChildNamesEvenHidden) {
  Command root("tool", "A tool");
  const auto noop = [](const Invocation&, Io&) { return 0; };
  root.add("short", "s").handler(noop);
  root.add("a-very-long-name", "hidden one").handler(noop).hidden = true;
  EXPECT_EQ(root.usageText(HelpOption::Omitted),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  short            s\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

// The long description wins over the short one. This root has neither handler nor children, so its
// help stops after the description; bare has an empty description, so its help begins at "Usage:"
// with no blank line before it.
TEST(HelpLayoutTest, DescriptionIsTrimmedAndOmittedWhenEmpty) {
  Command root("tool", "short one", "long one \n\n");
  EXPECT_EQ(root.helpText(), "long one\n\n");
  Command bare("bare", "");
  bare.handler([](const Invocation&, Io&) { return 0; });
  EXPECT_EQ(bare.helpText(), "Usage:\n  bare [flags]\n\nFlags:\n  -h, --help   help for bare\n");
  EXPECT_EQ(bare.usageText(HelpOption::Omitted), "Usage:\n  bare\n");
}

TEST(HelpLayoutTest, UsageLineKeepsAnExplicitFlagsMark) {
  Command root("tool", "t");
  // The root option is inherited by run, so run accepts an option even with help omitted, and only
  // the mark already in its usage line prevents a second one.
  root.textOption("x", 0, "x");
  root.add("run [flags] <file>", "r").handler([](const Invocation&, Io&) { return 0; });
  EXPECT_EQ(fullUsageLine(*root.findChild("run")), "tool run [flags] <file>");
  EXPECT_EQ(fullUsageLine(*root.findChild("run"), HelpOption::Omitted), "tool run [flags] <file>");
  Command lonely("lonely", "l");
  lonely.handler([](const Invocation&, Io&) { return 0; });
  EXPECT_EQ(fullUsageLine(lonely, HelpOption::Omitted), "lonely");
  EXPECT_EQ(fullUsageLine(lonely), "lonely [flags]");
}

TEST(HelpLayoutTest, AvailabilityFollowsHandlersAndChildren) {
  Command root("tool", "t");
  Command& empty = root.add("empty", "no leaves");
  Command& group = root.add("group", "g");
  group.add("leaf", "l").handler([](const Invocation&, Io&) { return 0; });
  // Adds the help and completion commands that the lookups below dereference, so it must come
  // before them.
  completeTree(Program{.root = root}, {});
  EXPECT_FALSE(isAvailable(empty));
  EXPECT_TRUE(isAvailable(group));
  EXPECT_FALSE(isAvailable(*root.findChild("help")));
  EXPECT_TRUE(isAvailable(*root.findChild("completion")));
  // Hiding the sole leaf leaves the group nothing to offer, and the next call sees it at once.
  group.findChild("leaf")->hidden = true;
  EXPECT_FALSE(isAvailable(group));
}

}  // namespace
}  // namespace viravi::cli
