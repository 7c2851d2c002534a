/*
 * Tests the option syntax, the command search and the argument-count rules, largely as tables of
 * command lines with their expected results. The syntax tables run the whole program on the test
 * tool and inspect the values its handler received. Other tests call the parser functions
 * directly, to look at the partial values after an error, the arguments left by the search or the
 * bare error text.
 */
#include "cli/parse.h"

#include <gtest/gtest.h>

#include "cli/test_tool.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTool;
using Args = std::vector<std::string>;

// `id`, `text` and `server` are the values expected after the run; an option the line does not set
// is expected at its default, which is empty for the first two.
struct TextCase {
  Args args;
  std::string id, text, server;
  Args positional;
};

TEST(OptionSyntaxTest, TextOptionForms) {
  const std::string server = TestTool::kServerDefault;
  // Two rows are easy to misread. In "-ti x" the option t takes the rest of its group, so text
  // becomes "i" and "x" stays positional. In the last row "-test.v" is dropped as a whole, while
  // "-it" gives "t" to id.
  const TextCase cases[] = {
      {{"note", "append", "--id=N1", "hi"}, "N1", "", server, {"hi"}},
      {{"note", "append", "--id", "N1"}, "N1", "", server, {}},
      {{"note", "append", "--id", "-x"}, "-x", "", server, {}},
      {{"note", "append", "--id", "--text"}, "--text", "", server, {}},
      {{"note", "append", "--id="}, "", "", server, {}},
      {{"note", "append", "--id=a=b"}, "a=b", "", server, {}},
      {{"note", "append", "-i", "N1"}, "N1", "", server, {}},
      {{"note", "append", "-iN1"}, "N1", "", server, {}},
      {{"note", "append", "-i=N1"}, "N1", "", server, {}},
      {{"note", "append", "-i="}, "=", "", server, {}},
      {{"note", "append", "-ti", "x"}, "", "i", server, {"x"}},
      {{"note", "append", "-i", "N1", "-i", "N2"}, "N2", "", server, {}},
      {{"note", "append", "A", "-t", "hi", "B"}, "", "hi", server, {"A", "B"}},
      {{"note", "append", "--", "-i", "x"}, "", "", server, {"-i", "x"}},
      {{"note", "append", "", "-"}, "", "", server, {"", "-"}},
      {{"-i", "N1", "note", "append"}, "N1", "", server, {}},
      {{"note", "-i", "N1", "append"}, "N1", "", server, {}},
      {{"note", "append", "-s", "X"}, "", "", "X", {}},
      {{"--server=X", "note", "append"}, "", "", "X", {}},
      {{"-sX", "note", "append", "--server", "Y"}, "", "", "Y", {}},
      {{"note", "append", "-test.v", "-it"}, "t", "", server, {}},
  };
  for (const auto& c : cases) {
    // A new tool for each row, so that the one recorded call belongs to this row.
    TestTool tool;
    const Outcome o = tool.run(c.args);
    // The two ASSERT checks end the test early, before calls()[0] could be read from an empty
    // list.
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(tool.calls().size(), 1u);
    EXPECT_EQ(tool.calls()[0].path, "tool note append");
    EXPECT_EQ(tool.calls()[0].args, c.positional);
    const Values& values = tool.calls()[0].values;
    EXPECT_EQ(values.text("id"), c.id);
    EXPECT_EQ(values.text("text"), c.text);
    EXPECT_EQ(values.text("server"), c.server);
  }
}

// `color` is on by default in the tool, so rows that leave it alone expect true.
struct BoolCase {
  Args options;
  bool verbose, quiet, color;
};

TEST(OptionSyntaxTest, BooleanOptionForms) {
  // In "-vq=false" the "=false" belongs to q alone, and v is set as a plain letter before it. When
  // an option is repeated the last value counts: "--color=false --color" ends as true.
  const BoolCase cases[] = {
      {{}, false, false, true},
      {{"-v"}, true, false, true},
      {{"--verbose"}, true, false, true},
      {{"--verbose=false"}, false, false, true},
      {{"-vq"}, true, true, true},
      {{"-qv"}, true, true, true},
      {{"-v=false"}, false, false, true},
      {{"-vq=false"}, true, false, true},
      {{"--color=0"}, false, false, false},
      {{"--color=false", "--color"}, false, false, true},
      {{"-v", "-v=0"}, false, false, true},
      {{"-vtest.x"}, true, false, true},
  };
  for (const auto& c : cases) {
    TestTool tool;
    // probe requires at least one positional argument; without "x" the count rule would fail each
    // row.
    Args args{"probe", "x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = tool.run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const Values& probe = tool.calls().at(0).values;
    EXPECT_EQ(probe.flag("verbose"), c.verbose) << args.back();
    EXPECT_EQ(probe.flag("quiet"), c.quiet) << args.back();
    EXPECT_EQ(probe.flag("color"), c.color) << args.back();
    EXPECT_EQ(tool.calls().at(0).args, Args{"x"});
  }
}

TEST(OptionSyntaxTest, BooleanValueSpellings) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    TestTool tool;
    ASSERT_EQ(tool.run({"probe", "x", std::string("--verbose=") + yes}).status, 0) << yes;
    EXPECT_TRUE(tool.calls().at(0).values.flag("verbose")) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    TestTool tool;
    // "-v" turns the flag on first, so a false result must come from the spelling under test and
    // not from the default.
    ASSERT_EQ(tool.run({"probe", "x", "-v", std::string("--verbose=") + no}).status, 0) << no;
    EXPECT_FALSE(tool.calls().at(0).values.flag("verbose")) << no;
  }
}

TEST(OptionSyntaxTest, MixedGroupsTakeTheRestAsValue) {
  TestTool tool;
  // "-vcN" sets v and gives "N" to c. "-qm" ends with m and nothing attached, so m takes the next
  // argument, "slow".
  ASSERT_EQ(tool.run({"probe", "x", "-vcN", "-qm", "slow"}).status, 0);
  const Values& probe = tool.calls().at(0).values;
  EXPECT_TRUE(probe.flag("verbose"));
  EXPECT_TRUE(probe.flag("quiet"));
  EXPECT_EQ(probe.text("count"), "N");
  EXPECT_EQ(probe.text("mode"), "slow");
}

TEST(OptionSyntaxTest, DefaultsStayWhenNotGiven) {
  TestTool tool;
  ASSERT_EQ(tool.run({"probe", "x"}).status, 0);
  const Values& probe = tool.calls().at(0).values;
  EXPECT_EQ(probe.text("mode"), "fast");
  EXPECT_EQ(probe.text("count"), "");
  EXPECT_EQ(probe.list("tags"), Args{});
  // The default text reads like a given one; given() is what tells them apart.
  EXPECT_FALSE(probe.given("mode"));
}

struct ListCase {
  Args options;
  Args items;
};

TEST(OptionSyntaxTest, ListOptionsReplaceThenAppend) {
  // Values add up across the long and short forms. An empty value adds no item, yet the gap in
  // "a,,b" counts as an empty one; quotes protect a comma, and spaces around an item are kept.
  const ListCase cases[] = {
      {{"--labels", "a,b", "--labels", "c"}, {"a", "b", "c"}},
      {{"--labels", ""}, {}},
      {{"--labels", "x,\"y,z\""}, {"x", "y,z"}},
      {{"-l", "a", "-lb", "-l=c"}, {"a", "b", "c"}},
      {{"--labels=", "--labels", "a"}, {"a"}},
      {{"--labels", "a,,b"}, {"a", "", "b"}},
      {{"--labels", " a , b "}, {" a ", " b "}},
  };
  for (const auto& c : cases) {
    TestTool tool;
    Args args{"tag", "match"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(tool.run(args).status, 0);
    EXPECT_EQ(tool.calls().at(0).values.list("labels"), c.items);
  }
}

TEST(OptionSyntaxTest, EachParseStartsFromTheDefaults) {
  TestTool tool;
  const Command& match = tool.find("tag match");
  const ParseResult first = parseOptions(match, {"--labels", "a", "--labels", "b"});
  ASSERT_FALSE(first.error);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(first.values.list("labels"), (Args{"a", "b"}));
  const ParseResult second = parseOptions(match, {"--labels", "c"});
  ASSERT_FALSE(second.error);
  EXPECT_EQ(second.values.list("labels"), Args{"c"});
  // Read again after the second parse, to show that the two results share no list.
  EXPECT_EQ(first.values.list("labels"), (Args{"a", "b"}));
}

TEST(OptionSyntaxTest, InvalidListValueKeepsNothing) {
  TestTool tool;
  const Command& match = tool.find("tag match");
  // The quote is the second character of a field that does not start with one, hence column 2 in
  // the message. Parsing stops there, and the list stays as if the option had not been given.
  const ParseResult r = parseOptions(match, {"--labels", "a\"b", "ignored"});
  EXPECT_EQ(r.error,
            "invalid argument \"a\\\"b\" for \"-l, --labels\" flag: parse error on line "
            "1, column 2: bare \" in non-quoted-field");
  EXPECT_EQ(r.values.list("labels"), Args{});
  EXPECT_FALSE(r.values.given("labels"));
}

// `rest` is the input without the command words that were followed, in its original order.
struct SearchCase {
  Args args;
  std::string path;
  Args rest;
};

TEST(CommandSearchTest, FindsTheCommandAndLeavesTheRest) {
  // The search does not know the help option, so in "-h status" it skips "status" as a value and
  // stays at the root. "-i N1" is skipped at the root in the same way, because -i is unknown
  // there. For probe, -v is a boolean, so "x" is seen as a command word, but it names no child and
  // the search stops without an error.
  const SearchCase cases[] = {
      {{}, "tool", {}},
      {{"status"}, "tool status", {}},
      {{"--help", "status"}, "tool", {"--help", "status"}},
      {{"-h", "status"}, "tool", {"-h", "status"}},
      {{"--", "status"}, "tool", {"--", "status"}},
      {{"-s", "status"}, "tool", {"-s", "status"}},
      {{"-s=x", "status"}, "tool status", {"-s=x"}},
      {{"--server=x", "status"}, "tool status", {"--server=x"}},
      {{"-", "status"}, "tool status", {"-"}},
      {{"", "status"}, "tool status", {""}},
      {{"note", "nosuch"}, "tool note", {"nosuch"}},
      {{"note", "open", "N1"}, "tool note open", {"N1"}},
      {{"-i", "N1", "note", "open"}, "tool note open", {"-i", "N1"}},
      {{"note", "-i", "N1", "open", "x"}, "tool note open", {"-i", "N1", "x"}},
      {{"probe", "-v", "x"}, "tool probe", {"-v", "x"}},
      {{"status", "status"}, "tool status", {"status"}},
  };
  for (const auto& c : cases) {
    TestTool tool;
    const SearchResult r = searchCommand(tool.root(), c.args);
    EXPECT_FALSE(r.error) << c.path;
    EXPECT_EQ(r.command->path(), c.path);
    EXPECT_EQ(r.rest, c.rest) << c.path;
  }
}

TEST(CommandSearchTest, UnknownFirstWordFailsOnlyAtTheRoot) {
  TestTool tool;
  // The root has no -v, so "probe" is skipped as its value and "x" becomes the first command word.
  const SearchResult r = searchCommand(tool.root(), {"-v", "probe", "x"});
  EXPECT_EQ(r.error, "unknown command \"x\" for \"tool\"");
  // Names match by exact case; the lower-case command is only suggested.
  EXPECT_EQ(searchCommand(tool.root(), {"STATUS"}).error,
            "unknown command \"STATUS\" for \"tool\"\n\nDid you mean this?\n\tstatus\n");
}

TEST(CommandSearchTest, AliasesAreFound) {
  TestTool tool;
  tool.find("status").aliases = {"st"};
  // The path shows the command's name, not the alias that was typed.
  EXPECT_EQ(searchCommand(tool.root(), {"st"}).command->path(), "tool status");
}

TEST(ArgRuleTest, ErrorTexts) {
  Command cmd("x", "x");
  // Without a rule set on the command, two arguments pass.
  EXPECT_EQ(checkArgRule(cmd, {"a", "b"}), std::nullopt);
  cmd.args(ArgRule::range(0, 1));
  EXPECT_EQ(checkArgRule(cmd, {"a"}), std::nullopt);
  EXPECT_EQ(checkArgRule(cmd, {"a", "b"}), "accepts between 0 and 1 arg(s), received 2");
  cmd.args(ArgRule::range(1, 2));
  EXPECT_EQ(checkArgRule(cmd, {}), "accepts between 1 and 2 arg(s), received 0");
  cmd.args(ArgRule::minimum(2));
  EXPECT_EQ(checkArgRule(cmd, {"a"}), "requires at least 2 arg(s), only received 1");
  EXPECT_EQ(checkArgRule(cmd, {"a", "b", "c"}), std::nullopt);
  cmd.args(ArgRule::noArgs());
  // The newline is escaped in the quoted word, which keeps the message on one line.
  EXPECT_EQ(checkArgRule(cmd, {"a\n"}), "unknown command \"a\\n\" for \"x\"");
}

}  // namespace
}  // namespace viravi::cli
