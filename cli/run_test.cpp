/*
 * Runs whole command lines and checks what the user sees: the exit status, the text on each stream
 * and which handler ran with which arguments. Most tests use the shared test tool, which records
 * handler calls; two build a small tree and call run() with string writers, so that they can
 * supply the handler. Reports are compared in full or by their start and end, so changes to
 * wording, spacing or listing order show up here. Parser errors are expected twice on standard
 * error, first with the "Error: " prefix and again at the end.
 */
#include <gtest/gtest.h>

#include "cli/command.h"
#include "cli/program.h"
#include "cli/test_tool.h"
#include "cli/values.h"
#include "io/string_writer.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTool;
using Args = std::vector<std::string>;

// The same line appears under "Flags:" for the root and under "Global Flags:" for the commands
// below it, so both expectations share it.
const std::string kServerLine =
    "  -s, --server string   server address (default \"http://localhost:8080\")\n";

TEST(ErrorReportTest, UnknownCommandIsFormA) {
  const Outcome o = TestTool().run({"nosuch"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "Error: unknown command \"nosuch\" for \"tool\"\n"
            "Run 'tool --help' for usage.\n"
            "unknown command \"nosuch\" for \"tool\"\n");
}

TEST(ErrorReportTest, SuggestionBlockIsWrittenTwice) {
  const Outcome o = TestTool().run({"nte"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // The suggestion block ends with a newline of its own, and the report adds another after the
  // error text. That gives the empty line before the "Run" hint and the one at the very end.
  EXPECT_EQ(o.err,
            "Error: unknown command \"nte\" for \"tool\"\n"
            "\n"
            "Did you mean this?\n"
            "\tnote\n"
            "\n"
            "Run 'tool --help' for usage.\n"
            "unknown command \"nte\" for \"tool\"\n"
            "\n"
            "Did you mean this?\n"
            "\tnote\n"
            "\n");
}

TEST(ErrorReportTest, SuggestionExamples) {
  // Position 0 means that the report opens with this text. Two names are close enough here, and
  // both are listed, mail before tag.
  EXPECT_EQ(TestTool().run({"tail"}).err.find(
                "Error: unknown command \"tail\" for \"tool\"\n\nDid you mean this?\n\tmail\n"
                "\ttag\n\nRun 'tool --help' for usage.\n"),
            0u);
  EXPECT_NE(TestTool().run({"STATUS"}).err.find("Did you mean this?\n\tstatus\n\n"),
            std::string::npos);
  // The start of a name is enough for a suggestion, whereas "x" below gets none.
  EXPECT_NE(TestTool().run({"st"}).err.find("Did you mean this?\n\tstatus\n\n"), std::string::npos);
  EXPECT_EQ(TestTool().run({"x"}).err.find("Did you mean"), std::string::npos);
}

TEST(ErrorReportTest, UnknownFlagIsFormBWithTheUsageOfTheCommandReached) {
  const Outcome o = TestTool().run({"status", "--bogus"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // Each section lines up its own columns: the help line is padded for its own section only, not
  // to the width of the server line under "Global Flags:".
  EXPECT_EQ(o.err,
            "Error: unknown flag: --bogus\n"
            "Usage:\n"
            "  tool status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for status\n"
            "\n"
            "Global Flags:\n" +
                kServerLine +
                "\n"
                "unknown flag: --bogus\n");
}

/// The root's usage text, with or without its help option.
std::string rootUsage(HelpOption help = HelpOption::Included) {
  // completion and help are listed among the tool's commands because the run adds them to the
  // tree. The help option is padded to the longer "--server string"; leaving it out does not move
  // the server line, which sets the width.
  return "Usage:\n"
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
         "Flags:\n" +
         std::string(help == HelpOption::Included ? "  -h, --help            help for tool\n"
                                                  : "") +
         kServerLine +
         "\n"
         "Use \"tool [command] --help\" for more information about a command.\n";
}

TEST(ErrorReportTest, MissingServerValueShowsTheRootUsageWithHelp) {
  // "--server" is the last argument, so the search ends at the root without a command word and the
  // parser then finds no value to take.
  const Outcome o = TestTool().run({"--server"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Error: flag needs an argument: --server\n" + rootUsage() +
                       "\n"
                       "flag needs an argument: --server\n");
}

TEST(ErrorReportTest, RootHelpMatchesItsFixedText) {
  const std::string expected = std::string(TestTool::kRootLong) + "\n\n" + rootUsage();
  // All five lines end at the root. In "-s A" the "A" is the option's value, so no command word is
  // left, and a root without a handler shows its help.
  for (const Args& args : {Args{}, Args{"-h"}, Args{"--help"}, Args{"help"}, Args{"-s", "A"}}) {
    const Outcome o = TestTool().run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
  }
}

TEST(ErrorReportTest, UnknownHelpTopicGoesToStandardErrorWithStatusZero) {
  const Outcome o = TestTool().run({"help", "nosuch"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // The usage printed here has no help option line, unlike the one in a parser error report.
  EXPECT_EQ(o.err, "Unknown help topic [`nosuch`]\n" + rootUsage(HelpOption::Omitted));
}

TEST(ErrorReportTest, UnknownHelpTopicQuotesOddWords) {
  const Outcome o = TestTool().run({"help", "--", "no`such", "x\ty"});
  // Words are shown between backquotes with a tab left as it is; a word that itself contains a
  // backquote is put in double quotes instead.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "Unknown help topic [\"no`such\" `x\ty`]");
}

struct FormBCase {
  Args args;
  std::string error;
  std::string usageLine;  ///< the first line after "Usage:"
};

TEST(ErrorReportTest, EveryParserErrorText) {
  // A group error shows the part not yet read: "-vxq" reports "-xq" because v was already
  // accepted, and "-qc" reports "-c". Shorthands are read byte by byte, so the two-byte "é" fails
  // on its first byte, 0xC3, which is printed as the character with that code, while the raw bytes
  // follow unchanged. In "--help --bogus" the error wins, because the run looks at parse errors
  // before it looks for a request for help.
  const FormBCase cases[] = {
      {{"status", "--bogus=1"}, "unknown flag: --bogus", "  tool status [flags]"},
      {{"status", "-x"}, "unknown shorthand flag: 'x' in -x", "  tool status [flags]"},
      {{"status", "-hx"}, "unknown shorthand flag: 'x' in -x", "  tool status [flags]"},
      {{"probe", "a", "-vxq"},
       "unknown shorthand flag: 'x' in -xq",
       "  tool probe <a> <b> [flags]"},
      {{"probe", "a", "-\xc3\xa9"},
       "unknown shorthand flag: 'Ã' in -\xc3\xa9",
       "  tool probe <a> <b> [flags]"},
      {{"note", "open", "-i"},
       "flag needs an argument: 'i' in -i",
       "  tool note open <note_id> [flags]"},
      {{"probe", "a", "-qc"}, "flag needs an argument: 'c' in -c", "  tool probe <a> <b> [flags]"},
      {{"probe", "a", "--count"},
       "flag needs an argument: --count",
       "  tool probe <a> <b> [flags]"},
      {{"status", "---x"}, "bad flag syntax: ---x", "  tool status [flags]"},
      {{"status", "--=x"}, "bad flag syntax: --=x", "  tool status [flags]"},
      {{"status", "--help", "--bogus"}, "unknown flag: --bogus", "  tool status [flags]"},
      {{"status", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax",
       "  tool status [flags]"},
      {{"probe", "a", "--color="},
       "invalid argument \"\" for \"--color\" flag: strconv.ParseBool: parsing \"\": invalid "
       "syntax",
       "  tool probe <a> <b> [flags]"},
      {{"tag", "match", "--labels", "a\"b"},
       "invalid argument \"a\\\"b\" for \"-l, --labels\" flag: parse error on line 1, column 2: "
       "bare \" in non-quoted-field",
       "  tool tag match [label...] [flags]"},
      {{"tag", "publish", "--labels", "\n"},
       "invalid argument \"\\n\" for \"--labels\" flag: EOF",
       "  tool tag publish [flags]"},
      {{"note", "open", "A", "B"},
       "accepts between 0 and 1 arg(s), received 2",
       "  tool note open <note_id> [flags]"},
      {{"mail", "send", "A", "B", "C"},
       "accepts between 0 and 2 arg(s), received 3",
       "  tool mail send <user> <message> [flags]"},
      {{"probe"}, "requires at least 1 arg(s), only received 0", "  tool probe <a> <b> [flags]"},
      {{"completion", "bash", "extra"},
       "unknown command \"extra\" for \"tool completion bash\"",
       "  tool completion bash"},
      {{"help", "--bogus"}, "unknown flag: --bogus", "  tool help [command] [flags]"},
  };
  for (const auto& c : cases) {
    TestTool tool;
    const Outcome o = tool.run(c.args);
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.out, "") << c.error;
    // A line that fails in the parse or in the count check must not reach a handler.
    EXPECT_TRUE(tool.calls().empty()) << c.error;
    // Only the first lines and the end of the report are compared, since the rest of the usage
    // text differs from command to command.
    const std::string head = "Error: " + c.error + "\nUsage:\n" + c.usageLine + "\n";
    EXPECT_EQ(o.err.substr(0, head.size()), head);
    // The usage text ends with one newline and the report adds a second, which leaves an empty
    // line before the repeated error.
    const std::string tail = "\n\n" + c.error + "\n";
    // Sizes are unsigned, so the subtraction below would wrap round if the output were shorter
    // than the tail.
    ASSERT_GE(o.err.size(), tail.size());
    EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << c.error;
  }
}

TEST(ErrorReportTest, ArgumentRuleReportCarriesTheLeafUsage) {
  const Outcome o = TestTool().run({"note", "open", "A", "B"});
  // One report from the count rule spelled out in full. The help line is padded to the width of
  // "--id string", the longest entry in its section.
  EXPECT_EQ(o.err,
            "Error: accepts between 0 and 1 arg(s), received 2\n"
            "Usage:\n"
            "  tool note open <note_id> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help        help for open\n"
            "  -i, --id string   note ID\n"
            "\n"
            "Global Flags:\n" +
                kServerLine +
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
  // Help comes before the count rule: "note open --help A B" shows help although two arguments are
  // one too many. A help option set to false does not count as a request, so the handler runs. In
  // "--help status" the search skips "status" as a value, which is why the root's help appears
  // instead of that of status. After "--" the search stops as well, and the root has no handler to
  // run.
  const RunCase cases[] = {
      {{"--help", "status"}, "", {}, TestTool::kRootLong},
      {{"-h", "status"}, "", {}, TestTool::kRootLong},
      {{"--", "status"}, "", {}, TestTool::kRootLong},
      {{"status", "--help"}, "", {}, "Show the state"},
      {{"status", "-h", "--help=true"}, "", {}, "Show the state"},
      {{"note", "open", "--help", "A", "B"}, "", {}, "Open a note"},
      {{"status", "--help=false"}, "tool status", {}, ""},
      {{"status", "-h=false"}, "tool status", {}, ""},
      {{"status", "-test.v"}, "tool status", {}, ""},
      {{"status", "extra", "words"}, "tool status", {"extra", "words"}, ""},
      {{"-i", "N1", "note", "open"}, "tool note open", {}, ""},
      {{"mail", "send", "--", "-u", "x"}, "tool mail send", {"-u", "x"}, ""},
      {{"tag", "match"}, "tool tag match", {}, ""},
      {{"status", "-"}, "tool status", {"-"}, ""},
      {{"status", ""}, "tool status", {""}, ""},
  };
  for (const auto& c : cases) {
    TestTool tool;
    const Outcome o = tool.run(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    if (c.path.empty()) {
      EXPECT_TRUE(tool.calls().empty());
      // Without a newline find() returns npos, and substr then yields the whole output, so the
      // comparison still works.
      EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.helpStart);
    } else {
      ASSERT_EQ(tool.calls().size(), 1u) << c.path;
      EXPECT_EQ(tool.calls()[0].path, c.path);
      EXPECT_EQ(tool.calls()[0].args, c.positional);
      // The tool's handlers print nothing, so any output here would come from the run itself.
      EXPECT_EQ(o.out, "");
    }
  }
}

TEST(RunTest, HelpCommandShowsTheSameTextAsTheHelpOption) {
  for (const Args& path : {Args{"status"}, Args{"note", "open"}, Args{"completion", "fish"},
                           Args{"help"}, Args{"tag"}}) {
    // A run adds commands to the tree it is given, so each way of asking gets a tool of its own
    // and neither can affect the other.
    TestTool viaCommand, viaOption;
    Args helpArgs{"help"};
    helpArgs.insert(helpArgs.end(), path.begin(), path.end());
    Args optionArgs = path;
    optionArgs.push_back("--help");
    const Outcome a = viaCommand.run(helpArgs);
    const Outcome b = viaOption.run(optionArgs);
    EXPECT_EQ(a.status, 0);
    // The texts are compared with each other and not with a fixed one, so this also covers
    // built-in commands such as "completion fish" without spelling out their help.
    EXPECT_EQ(a.out, b.out) << path.back();
    EXPECT_EQ(a.err, "");
  }
}

TEST(RunTest, HandlerStatusIsReturnedAndItsStreamsAreTheRunsStreams) {
  Command root("tool", "t");
  root.add("fail", "f").handler([](const Invocation&, Io& io) {
    io.out << "out\n";
    io.err << "err\n";
    return 7;
  });
  io::StringWriter out, err;
  // 7 is neither the 0 of a help run nor the 1 of a parser error, so it can only be the handler's
  // own status.
  EXPECT_EQ(run(Program{.root = root}, {"fail"}, Io{out, err}), 7);
  EXPECT_EQ(out.str(), "out\n");
  EXPECT_EQ(err.str(), "err\n");
}

TEST(RunTest, HandlerCanShowItsHelp) {
  Command root("tool", "t");
  // The command is found by the first word, "leaf"; "<x>" appears only in the usage line.
  root.add("leaf <x>", "A leaf").handler([](const Invocation& call, Io& io) {
    call.command.showHelp(io.out);
    // Showing help inside a handler does not settle the status: the run still returns this 1.
    return 1;
  });
  io::StringWriter out, err;
  EXPECT_EQ(run(Program{.root = root}, {"leaf"}, Io{out, err}), 1);
  EXPECT_EQ(out.str(),
            "A leaf\n\nUsage:\n  tool leaf <x> [flags]\n\nFlags:\n  -h, --help   help for leaf\n");
}

TEST(RobustnessTest, MalformedCommandLinesNeverCrash) {
  // The rows combine lone dashes, empty words, unfinished quotes and bytes that are not valid
  // UTF-8, placed as command words, option names, shorthands and values.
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
      {"note", "open", "-i", "\xff"},
      {"tag", "match", "--labels", "\"\xff"},
      {"help", "\xff"},
      {"status", "-h=", "x"},
      {"status", "-="},
      {"completion", "bash", "--no-descriptions=2"},
  };
  for (const Args& args : cases) {
    TestTool tool;
    const Outcome o = tool.run(args);
    // Either status will do, as some rows are accepted and others rejected; what counts is that
    // each run returns.
    EXPECT_TRUE(o.status == 0 || o.status == 1);
  }
}

TEST(RobustnessTest, HugeCommandLines) {
  TestTool tool;
  Args many{"status"};
  // Even positions are words and odd ones carry their value after "=", so of the 20000 arguments
  // 10000 remain positional.
  for (int i = 0; i < 20000; ++i) many.push_back(i % 2 == 0 ? "word" : "-s=x");
  EXPECT_EQ(tool.run(many).status, 0);
  EXPECT_EQ(tool.calls().at(0).args.size(), 10000u);

  // This tool is used for three runs in a row, so it also covers repeated runs over the same tree.
  TestTool other;
  // 1048576 characters; as an unknown command word it also goes through the search for suggestions
  // and into the report.
  const std::string longWord(1 << 20, 'q');
  const Outcome o = other.run({longWord});
  EXPECT_EQ(o.status, 1);
  // A group of 65536 letters, each of them the help shorthand. Every one is read as a boolean set
  // to true, and the run then shows help with status 0.
  EXPECT_EQ(other.run({"status", "-" + std::string(1 << 16, 'h')}).status, 0);
  // Each "-sX" carries its value, so no argument uses up the next one, and the last of the 5000
  // settings counts.
  Args groups(5000, "-sX");
  groups.insert(groups.begin(), "note");
  EXPECT_EQ(other.run(groups).status, 0);
}

TEST(RobustnessTest, InvalidUtf8IsQuotedInReports) {
  const Outcome o = TestTool().run({"\xff"});
  // A byte that is not valid UTF-8 appears as a visible escape within the quotes, not as the raw
  // byte.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "Error: unknown command \"\\xff\" for \"tool\"");
}

}  // namespace
}  // namespace viravi::cli
