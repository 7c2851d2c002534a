#include "cli/help.h"

#include <gtest/gtest.h>

#include "cli/builtins.h"
#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::TestTree;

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

class HelpTest : public ::testing::Test {
 protected:
  std::string helpOf(const std::vector<std::string>& args) {
    const testing::Outcome o = tree_.run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    return o.out;
  }
  TestTree tree_;
};

const char* const kNodeLine =
    "  -n, --node string   WYR 节点 API 地址 (default \"http://127.0.0.1:4002\")\n";

TEST_F(HelpTest, RootHelpListsChildrenSortedWithHelpAndCompletion) {
  const std::string expected =
      std::string(TestTree::kRootLong) +
      "\n\n"
      "Usage:\n"
      "  viravi [command]\n"
      "\n"
      "Available Commands:\n"
      "  a2a         Agent-to-Agent 通信\n"
      "  completion  Generate the autocompletion script for the specified shell\n"
      "  group       群组管理\n"
      "  help        Help about any command\n"
      "  message     消息操作\n"
      "  probe       Try every option kind\n"
      "  status      查看节点状态\n"
      "\n"
      "Flags:\n"
      "  -h, --help          help for viravi\n" +
      kNodeLine +
      "\n"
      "Use \"viravi [command] --help\" for more information about a command.\n";
  EXPECT_EQ(helpOf({}), expected);
  EXPECT_EQ(helpOf({"-h"}), expected);
  EXPECT_EQ(helpOf({"--help"}), expected);
  EXPECT_EQ(helpOf({"help"}), expected);
  EXPECT_EQ(helpOf({"-n", "http://elsewhere:1"}), expected);
}

TEST_F(HelpTest, LeafHelpHasFlagsAndGlobalFlags) {
  EXPECT_EQ(helpOf({"probe", "--help"}),
            "Try every option kind\n"
            "\n"
            "Usage:\n"
            "  viravi probe <a> <b> [flags]\n"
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
                std::string(kNodeLine));
}

TEST_F(HelpTest, StatusHelpMatchesItsFixedText) {
  EXPECT_EQ(helpOf({"status", "--help"}),
            "查看节点状态\n"
            "\n"
            "Usage:\n"
            "  viravi status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for status\n"
            "\n"
            "Global Flags:\n" +
                std::string(kNodeLine));
}

TEST_F(HelpTest, FlagSectionsOfSendAndPublish) {
  EXPECT_NE(helpOf({"message", "send", "-h"})
                .find("Usage:\n  viravi message send <peer_id> <message> [flags]\n\n"
                      "Flags:\n"
                      "  -h, --help          help for send\n"
                      "  -p, --peer string   目标节点 PeerID\n"
                      "  -t, --text string   消息内容\n\n"),
            std::string::npos);
  EXPECT_NE(helpOf({"a2a", "publish", "-h"})
                .find("Flags:\n"
                      "      --caps strings         能力列表 (逗号分隔)\n"
                      "      --description string   Agent 描述\n"
                      "  -h, --help                 help for publish\n"
                      "      --name string          Agent 名称\n\n"),
            std::string::npos);
}

TEST_F(HelpTest, GroupHelpIsShownForTheGroupAndUnknownLeaves) {
  const std::string expected =
      "群组管理\n"
      "\n"
      "Usage:\n"
      "  viravi group [command]\n"
      "\n"
      "Available Commands:\n"
      "  create      创建群组\n"
      "  join        加入群组\n"
      "  send        发送群组消息\n"
      "\n"
      "Flags:\n"
      "  -h, --help   help for group\n"
      "\n"
      "Global Flags:\n" +
      std::string(kNodeLine) +
      "\n"
      "Use \"viravi group [command] --help\" for more information about a command.\n";
  EXPECT_EQ(helpOf({"group"}), expected);
  EXPECT_EQ(helpOf({"group", "--help"}), expected);
  EXPECT_EQ(helpOf({"help", "group"}), expected);
  EXPECT_EQ(helpOf({"group", "nosuch"}), expected);
  EXPECT_EQ(helpOf({"help", "group", "nosuch"}), expected);
}

TEST_F(HelpTest, CompletionHelpListsTheFourShells) {
  EXPECT_EQ(helpOf({"completion"}),
            "Generate the autocompletion script for viravi for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script.\n"
            "\n"
            "Usage:\n"
            "  viravi completion [command]\n"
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
                std::string(kNodeLine) +
                "\n"
                "Use \"viravi completion [command] --help\" for more information about a "
                "command.\n");
}

TEST_F(HelpTest, CompletionBashUsageLineHasNoFlagsSuffix) {
  const std::string bash = helpOf({"completion", "bash", "--help"});
  EXPECT_EQ(bash.substr(0, bash.find('\n')),
            "Generate the autocompletion script for the bash shell.");
  EXPECT_NE(bash.find("\n\nUsage:\n  viravi completion bash\n\nFlags:\n"
                      "  -h, --help              help for bash\n"
                      "      --no-descriptions   disable completion descriptions\n\n"
                      "Global Flags:\n"),
            std::string::npos)
      << bash;
  EXPECT_NE(helpOf({"completion", "zsh", "--help"}).find("\n  viravi completion zsh [flags]\n"),
            std::string::npos);
  EXPECT_NE(helpOf({"completion", "fish", "-h"}).find("\n  viravi completion fish [flags]\n"),
            std::string::npos);
  EXPECT_NE(
      helpOf({"completion", "powershell", "-h"}).find("\n  viravi completion powershell [flags]\n"),
      std::string::npos);
}

TEST_F(HelpTest, ShellLongDescriptionsExplainLoading) {
  const std::string bash = helpOf({"help", "completion", "bash"});
  EXPECT_NE(bash.find("'bash-completion'"), std::string::npos);
  EXPECT_NE(bash.find("\n\tsource <(viravi completion bash)\n"), std::string::npos);
  EXPECT_NE(bash.find("\n\tviravi completion bash | sudo tee /etc/bash_completion.d/viravi"),
            std::string::npos);
  EXPECT_NE(bash.find("\nYou will need to start a new shell for this setup to take effect.\n\n"
                      "Usage:"),
            std::string::npos);
  const std::string zsh = helpOf({"help", "completion", "zsh"});
  EXPECT_EQ(zsh.find("Generate the autocompletion script for the zsh shell.\n"), 0u);
  EXPECT_NE(zsh.find("\n\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n"),
            std::string::npos);
  EXPECT_NE(zsh.find("\n\tsource <(viravi completion zsh)\n"), std::string::npos);
  const std::string fish = helpOf({"help", "completion", "fish"});
  EXPECT_NE(fish.find("\n\tviravi completion fish | source\n"), std::string::npos);
  EXPECT_NE(fish.find("\n\tviravi completion fish > ~/.config/fish/completions/viravi.fish\n"),
            std::string::npos);
  EXPECT_NE(fish.find("take effect.\n\nUsage:"), std::string::npos);
  const std::string ps = helpOf({"help", "completion", "powershell"});
  EXPECT_EQ(ps.find("Generate the autocompletion script for powershell.\n"), 0u);
  EXPECT_NE(ps.find("\n\tviravi completion powershell | Out-String | Invoke-Expression\n"),
            std::string::npos);
  EXPECT_NE(ps.find("powershell\nprofile"), std::string::npos);
}

TEST_F(HelpTest, HelpCommandHasItsOwnHelp) {
  EXPECT_EQ(helpOf({"help", "--help"}),
            "Help provides help for any command in the application.\n"
            "Simply type viravi help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  viravi help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n"
            "\n"
            "Global Flags:\n" +
                std::string(kNodeLine));
}

TEST(HelpLayoutTest, NameColumnWidensForLongChildNamesEvenHidden) {
  Command root("tool", "A tool");
  const auto noop = [](Command&, const std::vector<std::string>&, Io&) { return 0; };
  root.add("short", "s").handler(noop);
  root.add("a-very-long-name", "hidden one").handler(noop).hidden = true;
  EXPECT_EQ(root.usageText(),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  short            s\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(HelpLayoutTest, DescriptionIsTrimmedAndOmittedWhenEmpty) {
  Command root("tool", "short one", "long one \n\n");
  EXPECT_EQ(root.helpText(), "long one\n\n");
  Command bare("bare", "");
  bare.handler([](Command&, const std::vector<std::string>&, Io&) { return 0; });
  EXPECT_EQ(bare.helpText(), "Usage:\n  bare\n");
}

TEST(HelpLayoutTest, UsageLineKeepsAnExplicitFlagsMark) {
  Command root("tool", "t");
  root.textOption("x", 0, "x");
  root.add("run [flags] <file>", "r").handler([](Command&, const std::vector<std::string>&, Io&) {
    return 0;
  });
  EXPECT_EQ(fullUsageLine(*root.findChild("run")), "tool run [flags] <file>");
  Command lonely("lonely", "l");
  lonely.handler([](Command&, const std::vector<std::string>&, Io&) { return 0; });
  EXPECT_EQ(fullUsageLine(lonely), "lonely");
}

TEST(HelpLayoutTest, AvailabilityFollowsHandlersAndChildren) {
  Command root("tool", "t");
  Command& empty = root.add("empty", "no leaves");
  Command& group = root.add("group", "g");
  group.add("leaf", "l").handler([](Command&, const std::vector<std::string>&, Io&) { return 0; });
  completeTree(root, {});
  EXPECT_FALSE(isAvailable(empty));
  EXPECT_TRUE(isAvailable(group));
  EXPECT_FALSE(isAvailable(*root.findChild("help")));
  EXPECT_TRUE(isAvailable(*root.findChild("completion")));
  group.findChild("leaf")->hidden = true;
  EXPECT_FALSE(isAvailable(group));
}

}  // namespace
}  // namespace viravi::cli
