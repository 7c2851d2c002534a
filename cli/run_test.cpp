#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTree;
using Args = std::vector<std::string>;

Outcome runViravi(const Args& args) {
  const auto root = testing::viraviTopLevel();
  std::ostringstream out, err;
  Outcome o;
  o.status = run(*root, args, Io{out, err});
  o.out = out.str();
  o.err = err.str();
  return o;
}

const std::string kNodeLine =
    "  -n, --node string   WYR 节点 API 地址 (default \"http://127.0.0.1:4002\")\n";

TEST(ErrorReportTest, UnknownCommandIsFormA) {
  const Outcome o = runViravi({"nosuch"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "Error: unknown command \"nosuch\" for \"viravi\"\n"
            "Run 'viravi --help' for usage.\n"
            "unknown command \"nosuch\" for \"viravi\"\n");
}

TEST(ErrorReportTest, SuggestionBlockIsWrittenTwice) {
  const Outcome o = runViravi({"grop"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "Error: unknown command \"grop\" for \"viravi\"\n"
            "\n"
            "Did you mean this?\n"
            "\tgroup\n"
            "\n"
            "Run 'viravi --help' for usage.\n"
            "unknown command \"grop\" for \"viravi\"\n"
            "\n"
            "Did you mean this?\n"
            "\tgroup\n"
            "\n");
}

TEST(ErrorReportTest, SuggestionExamples) {
  EXPECT_EQ(runViravi({"st"}).err.find(
                "Error: unknown command \"st\" for \"viravi\"\n\nDid you mean this?\n\tstatus\n"
                "\tdht\n\nRun 'viravi --help' for usage.\n"),
            0u);
  EXPECT_NE(runViravi({"STATUS"}).err.find("Did you mean this?\n\tstatus\n\n"), std::string::npos);
  EXPECT_NE(runViravi({"a"}).err.find("Did you mean this?\n\ta2a\n\tack\n\n"), std::string::npos);
  EXPECT_EQ(runViravi({"x"}).err.find("Did you mean"), std::string::npos);
}

TEST(ErrorReportTest, UnknownFlagIsFormBWithTheUsageOfTheCommandReached) {
  const Outcome o = runViravi({"status", "--bogus"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "Error: unknown flag: --bogus\n"
            "Usage:\n"
            "  viravi status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for status\n"
            "\n"
            "Global Flags:\n" +
                kNodeLine +
                "\n"
                "unknown flag: --bogus\n");
}

/// The root's usage text, with or without its help option added.
std::string rootUsage(bool withHelpOption = true) {
  return "Usage:\n"
         "  viravi [command]\n"
         "\n"
         "Available Commands:\n"
         "  a2a         Agent-to-Agent 通信\n"
         "  ack         消息确认 (ACK) 管理\n"
         "  completion  Generate the autocompletion script for the specified shell\n"
         "  dht         DHT 操作\n"
         "  group       群组管理\n"
         "  help        Help about any command\n"
         "  identity    身份管理\n"
         "  mailbox     邮箱操作\n"
         "  message     消息操作\n"
         "  peer        节点管理\n"
         "  status      查看节点状态\n"
         "  topic       Gossipsub 主题管理\n"
         "\n"
         "Flags:\n" +
         std::string(withHelpOption ? "  -h, --help          help for viravi\n" : "") + kNodeLine +
         "\n"
         "Use \"viravi [command] --help\" for more information about a command.\n";
}

TEST(ErrorReportTest, MissingNodeValueShowsTheRootUsageWithHelp) {
  const Outcome o = runViravi({"--node"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Error: flag needs an argument: --node\n" + rootUsage() +
                       "\n"
                       "flag needs an argument: --node\n");
}

TEST(ErrorReportTest, RootHelpMatchesItsFixedText) {
  const std::string expected = "控制和管理 WYR 节点 — 去中心化通信网络管理工具\n\n" + rootUsage();
  for (const Args& args : {Args{}, Args{"-h"}, Args{"--help"}, Args{"help"}, Args{"-n", "A"}}) {
    const Outcome o = runViravi(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
  }
}

TEST(ErrorReportTest, UnknownHelpTopicGoesToStandardErrorWithStatusZero) {
  const Outcome o = runViravi({"help", "nosuch"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Unknown help topic [`nosuch`]\n" + rootUsage(/*withHelpOption=*/false));
}

TEST(ErrorReportTest, UnknownHelpTopicQuotesOddWords) {
  const Outcome o = runViravi({"help", "--", "no`such", "x\ty"});
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "Unknown help topic [\"no`such\" `x\ty`]");
}

struct FormBCase {
  Args args;
  std::string error;
  std::string usageLine;  ///< the first line after "Usage:"
};

TEST(ErrorReportTest, EveryParserErrorText) {
  const FormBCase cases[] = {
      {{"status", "--bogus=1"}, "unknown flag: --bogus", "  viravi status [flags]"},
      {{"status", "-x"}, "unknown shorthand flag: 'x' in -x", "  viravi status [flags]"},
      {{"status", "-hx"}, "unknown shorthand flag: 'x' in -x", "  viravi status [flags]"},
      {{"probe", "a", "-vxq"},
       "unknown shorthand flag: 'x' in -xq",
       "  viravi probe <a> <b> [flags]"},
      {{"probe", "a", "-\xc3\xa9"},
       "unknown shorthand flag: 'Ã' in -\xc3\xa9",
       "  viravi probe <a> <b> [flags]"},
      {{"group", "join", "-i"},
       "flag needs an argument: 'i' in -i",
       "  viravi group join <group_id> [flags]"},
      {{"probe", "a", "-qc"},
       "flag needs an argument: 'c' in -c",
       "  viravi probe <a> <b> [flags]"},
      {{"probe", "a", "--count"},
       "flag needs an argument: --count",
       "  viravi probe <a> <b> [flags]"},
      {{"status", "---x"}, "bad flag syntax: ---x", "  viravi status [flags]"},
      {{"status", "--=x"}, "bad flag syntax: --=x", "  viravi status [flags]"},
      {{"status", "--help", "--bogus"}, "unknown flag: --bogus", "  viravi status [flags]"},
      {{"status", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax",
       "  viravi status [flags]"},
      {{"probe", "a", "--color="},
       "invalid argument \"\" for \"--color\" flag: strconv.ParseBool: parsing \"\": invalid "
       "syntax",
       "  viravi probe <a> <b> [flags]"},
      {{"a2a", "match", "--caps", "a\"b"},
       "invalid argument \"a\\\"b\" for \"-c, --caps\" flag: parse error on line 1, column 2: bare "
       "\" in non-quoted-field",
       "  viravi a2a match [capability...] [flags]"},
      {{"a2a", "publish", "--caps", "\n"},
       "invalid argument \"\\n\" for \"--caps\" flag: EOF",
       "  viravi a2a publish [flags]"},
      {{"group", "join", "A", "B"},
       "accepts between 0 and 1 arg(s), received 2",
       "  viravi group join <group_id> [flags]"},
      {{"message", "send", "A", "B", "C"},
       "accepts between 0 and 2 arg(s), received 3",
       "  viravi message send <peer_id> <message> [flags]"},
      {{"probe"}, "requires at least 1 arg(s), only received 0", "  viravi probe <a> <b> [flags]"},
      {{"completion", "bash", "extra"},
       "unknown command \"extra\" for \"viravi completion bash\"",
       "  viravi completion bash"},
      {{"help", "--bogus"}, "unknown flag: --bogus", "  viravi help [command] [flags]"},
  };
  for (const auto& c : cases) {
    TestTree tree;
    const Outcome o = tree.run(c.args);
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.out, "") << c.error;
    EXPECT_TRUE(tree.calls().empty()) << c.error;
    const std::string head = "Error: " + c.error + "\nUsage:\n" + c.usageLine + "\n";
    EXPECT_EQ(o.err.substr(0, head.size()), head);
    const std::string tail = "\n\n" + c.error + "\n";
    ASSERT_GE(o.err.size(), tail.size());
    EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << c.error;
  }
}

TEST(ErrorReportTest, ArgumentRuleReportCarriesTheLeafUsage) {
  TestTree tree;
  const Outcome o = tree.run({"group", "join", "A", "B"});
  EXPECT_EQ(o.err,
            "Error: accepts between 0 and 1 arg(s), received 2\n"
            "Usage:\n"
            "  viravi group join <group_id> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help        help for join\n"
            "  -i, --id string   群组 ID\n"
            "\n"
            "Global Flags:\n" +
                kNodeLine +
                "\n"
                "accepts between 0 and 1 arg(s), received 2\n");
}

struct RunCase {
  Args args;
  std::string path;  ///< the handler that ran, or "" for help
  Args positional;
  std::string helpStart;  ///< for help: the first line on standard output
};

TEST(RunTest, EdgeCasesOfTheRun) {
  const RunCase cases[] = {
      {{"--help", "status"}, "", {}, TestTree::kRootLong},
      {{"-h", "status"}, "", {}, TestTree::kRootLong},
      {{"--", "status"}, "", {}, TestTree::kRootLong},
      {{"status", "--help"}, "", {}, "查看节点状态"},
      {{"status", "-h", "--help=true"}, "", {}, "查看节点状态"},
      {{"group", "join", "--help", "A", "B"}, "", {}, "加入群组"},
      {{"status", "--help=false"}, "viravi status", {}, ""},
      {{"status", "-h=false"}, "viravi status", {}, ""},
      {{"status", "-test.v"}, "viravi status", {}, ""},
      {{"status", "extra", "words"}, "viravi status", {"extra", "words"}, ""},
      {{"-i", "G1", "group", "join"}, "viravi group join", {}, ""},
      {{"message", "send", "--", "-p", "x"}, "viravi message send", {"-p", "x"}, ""},
      {{"a2a", "match"}, "viravi a2a match", {}, ""},
      {{"status", "-"}, "viravi status", {"-"}, ""},
      {{"status", ""}, "viravi status", {""}, ""},
  };
  for (const auto& c : cases) {
    TestTree tree;
    const Outcome o = tree.run(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    if (c.path.empty()) {
      EXPECT_TRUE(tree.calls().empty());
      EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.helpStart);
    } else {
      ASSERT_EQ(tree.calls().size(), 1u) << c.path;
      EXPECT_EQ(tree.calls()[0].path, c.path);
      EXPECT_EQ(tree.calls()[0].args, c.positional);
      EXPECT_EQ(o.out, "");
    }
  }
}

TEST(RunTest, HelpCommandShowsTheSameTextAsTheHelpOption) {
  for (const Args& path : {Args{"status"}, Args{"group", "join"}, Args{"completion", "fish"},
                           Args{"help"}, Args{"a2a"}}) {
    TestTree viaCommand, viaOption;
    Args helpArgs{"help"};
    helpArgs.insert(helpArgs.end(), path.begin(), path.end());
    Args optionArgs = path;
    optionArgs.push_back("--help");
    const Outcome a = viaCommand.run(helpArgs);
    const Outcome b = viaOption.run(optionArgs);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out) << path.back();
    EXPECT_EQ(a.err, "");
  }
}

TEST(RunTest, HandlerStatusIsReturnedAndItsStreamsAreTheRunsStreams) {
  Command root("tool", "t");
  root.add("fail", "f").handler([](Command&, const std::vector<std::string>&, Io& io) {
    io.out << "out\n";
    io.err << "err\n";
    return 7;
  });
  std::ostringstream out, err;
  EXPECT_EQ(run(root, {"fail"}, Io{out, err}), 7);
  EXPECT_EQ(out.str(), "out\n");
  EXPECT_EQ(err.str(), "err\n");
}

TEST(RunTest, HandlerCanShowItsHelp) {
  Command root("tool", "t");
  root.add("leaf <x>", "A leaf").handler([](Command& cmd, const std::vector<std::string>&, Io& io) {
    cmd.showHelp(io.out);
    return 1;
  });
  std::ostringstream out, err;
  EXPECT_EQ(run(root, {"leaf"}, Io{out, err}), 1);
  EXPECT_EQ(out.str(),
            "A leaf\n\nUsage:\n  tool leaf <x> [flags]\n\nFlags:\n  -h, --help   help for leaf\n");
}

TEST(RobustnessTest, MalformedCommandLinesNeverCrash) {
  const Args cases[] = {
      {"-"},
      {"--"},
      {""},
      {"-", "-", ""},
      {"\xff\xfe"},
      {"status", "-\xff"},
      {"status", "--\xff"},
      {"status", "--\xff=1"},
      {"-\xff"},
      {"--=", "x"},
      {"---"},
      {"group", "join", "-i", "\xff"},
      {"a2a", "match", "--caps", "\"\xff"},
      {"help", "\xff"},
      {"status", "-h=", "x"},
      {"status", "-="},
      {"completion", "bash", "--no-descriptions=2"},
  };
  for (const Args& args : cases) {
    TestTree tree;
    const Outcome o = tree.run(args);
    EXPECT_TRUE(o.status == 0 || o.status == 1);
  }
}

TEST(RobustnessTest, HugeCommandLines) {
  TestTree tree;
  Args many{"status"};
  for (int i = 0; i < 20000; ++i) many.push_back(i % 2 == 0 ? "word" : "-n=x");
  EXPECT_EQ(tree.run(many).status, 0);
  EXPECT_EQ(tree.calls().at(0).args.size(), 10000u);

  TestTree other;
  const std::string longWord(1 << 20, 'q');
  const Outcome o = other.run({longWord});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(other.run({"status", "-" + std::string(1 << 16, 'h')}).status, 0);
  Args groups(5000, "-nX");
  groups.insert(groups.begin(), "group");
  EXPECT_EQ(other.run(groups).status, 0);
}

TEST(RobustnessTest, InvalidUtf8IsQuotedInReports) {
  TestTree tree;
  const Outcome o = tree.run({"\xff"});
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "Error: unknown command \"\\xff\" for \"viravi\"");
}

}  // namespace
}  // namespace viravi::cli
