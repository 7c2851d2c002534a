#include "cli/parse.h"

#include <gtest/gtest.h>

#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTree;
using Args = std::vector<std::string>;

struct TextCase {
  Args args;
  std::string id, text, node;
  Args positional;
};

TEST(OptionSyntaxTest, TextOptionForms) {
  const std::string node = "http://127.0.0.1:4002";
  const TextCase cases[] = {
      {{"group", "send", "--id=G1", "hi"}, "G1", "", node, {"hi"}},
      {{"group", "send", "--id", "G1"}, "G1", "", node, {}},
      {{"group", "send", "--id", "-x"}, "-x", "", node, {}},
      {{"group", "send", "--id", "--text"}, "--text", "", node, {}},
      {{"group", "send", "--id="}, "", "", node, {}},
      {{"group", "send", "--id=a=b"}, "a=b", "", node, {}},
      {{"group", "send", "-i", "G1"}, "G1", "", node, {}},
      {{"group", "send", "-iG1"}, "G1", "", node, {}},
      {{"group", "send", "-i=G1"}, "G1", "", node, {}},
      {{"group", "send", "-i="}, "=", "", node, {}},
      {{"group", "send", "-ti", "x"}, "", "i", node, {"x"}},
      {{"group", "send", "-i", "G1", "-i", "G2"}, "G2", "", node, {}},
      {{"group", "send", "A", "-t", "hi", "B"}, "", "hi", node, {"A", "B"}},
      {{"group", "send", "--", "-i", "x"}, "", "", node, {"-i", "x"}},
      {{"group", "send", "", "-"}, "", "", node, {"", "-"}},
      {{"-i", "G1", "group", "send"}, "G1", "", node, {}},
      {{"group", "-i", "G1", "send"}, "G1", "", node, {}},
      {{"group", "send", "-n", "X"}, "", "", "X", {}},
      {{"--node=X", "group", "send"}, "", "", "X", {}},
      {{"-nX", "group", "send", "--node", "Y"}, "", "", "Y", {}},
      {{"group", "send", "-test.v", "-it"}, "t", "", node, {}},
  };
  for (const auto& c : cases) {
    TestTree tree;
    const Outcome o = tree.run(c.args);
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(tree.calls().size(), 1u);
    EXPECT_EQ(tree.calls()[0].path, "viravi group send");
    EXPECT_EQ(tree.calls()[0].args, c.positional);
    const Command& send = tree.find("group send");
    EXPECT_EQ(send.text("id"), c.id);
    EXPECT_EQ(send.text("text"), c.text);
    EXPECT_EQ(send.text("node"), c.node);
  }
}

struct BoolCase {
  Args options;
  bool verbose, quiet, color;
};

TEST(OptionSyntaxTest, BooleanOptionForms) {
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
    TestTree tree;
    Args args{"probe", "x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = tree.run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const Command& probe = tree.find("probe");
    EXPECT_EQ(probe.flag("verbose"), c.verbose) << args.back();
    EXPECT_EQ(probe.flag("quiet"), c.quiet) << args.back();
    EXPECT_EQ(probe.flag("color"), c.color) << args.back();
    EXPECT_EQ(tree.calls().at(0).args, Args{"x"});
  }
}

TEST(OptionSyntaxTest, BooleanValueSpellings) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    TestTree tree;
    ASSERT_EQ(tree.run({"probe", "x", std::string("--verbose=") + yes}).status, 0) << yes;
    EXPECT_TRUE(tree.find("probe").flag("verbose")) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    TestTree tree;
    ASSERT_EQ(tree.run({"probe", "x", "-v", std::string("--verbose=") + no}).status, 0) << no;
    EXPECT_FALSE(tree.find("probe").flag("verbose")) << no;
  }
}

TEST(OptionSyntaxTest, MixedGroupsTakeTheRestAsValue) {
  TestTree tree;
  ASSERT_EQ(tree.run({"probe", "x", "-vcN", "-qm", "slow"}).status, 0);
  const Command& probe = tree.find("probe");
  EXPECT_TRUE(probe.flag("verbose"));
  EXPECT_TRUE(probe.flag("quiet"));
  EXPECT_EQ(probe.text("count"), "N");
  EXPECT_EQ(probe.text("mode"), "slow");
}

TEST(OptionSyntaxTest, DefaultsStayWhenNotGiven) {
  TestTree tree;
  ASSERT_EQ(tree.run({"probe", "x"}).status, 0);
  EXPECT_EQ(tree.find("probe").text("mode"), "fast");
  EXPECT_EQ(tree.find("probe").text("count"), "");
  EXPECT_EQ(tree.find("probe").list("tags"), Args{});
}

struct ListCase {
  Args options;
  Args items;
};

TEST(OptionSyntaxTest, ListOptionsReplaceThenAppend) {
  const ListCase cases[] = {
      {{"--caps", "a,b", "--caps", "c"}, {"a", "b", "c"}},
      {{"--caps", ""}, {}},
      {{"--caps", "x,\"y,z\""}, {"x", "y,z"}},
      {{"-c", "a", "-cb", "-c=c"}, {"a", "b", "c"}},
      {{"--caps=", "--caps", "a"}, {"a"}},
      {{"--caps", "a,,b"}, {"a", "", "b"}},
      {{"--caps", " a , b "}, {" a ", " b "}},
  };
  for (const auto& c : cases) {
    TestTree tree;
    Args args{"a2a", "match"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(tree.run(args).status, 0);
    EXPECT_EQ(tree.find("a2a match").list("caps"), c.items);
  }
}

TEST(OptionSyntaxTest, FirstUseInARunReplacesEarlierItems) {
  TestTree tree;
  Command& match = tree.find("a2a match");
  match.addHelpOption();
  ASSERT_FALSE(parseOptions(match, {"--caps", "a", "--caps", "b"}).error);
  EXPECT_EQ(match.list("caps"), (Args{"a", "b"}));
  ASSERT_FALSE(parseOptions(match, {"--caps", "c"}).error);
  EXPECT_EQ(match.list("caps"), Args{"c"});
}

TEST(OptionSyntaxTest, InvalidListValueKeepsNothing) {
  TestTree tree;
  Command& match = tree.find("a2a match");
  const ParseResult r = parseOptions(match, {"--caps", "a\"b", "ignored"});
  EXPECT_EQ(r.error,
            "invalid argument \"a\\\"b\" for \"-c, --caps\" flag: parse error on line "
            "1, column 2: bare \" in non-quoted-field");
  EXPECT_EQ(match.list("caps"), Args{});
}

struct SearchCase {
  Args args;
  std::string path;
  Args rest;
};

TEST(CommandSearchTest, FindsTheCommandAndLeavesTheRest) {
  const SearchCase cases[] = {
      {{}, "viravi", {}},
      {{"status"}, "viravi status", {}},
      {{"--help", "status"}, "viravi", {"--help", "status"}},
      {{"-h", "status"}, "viravi", {"-h", "status"}},
      {{"--", "status"}, "viravi", {"--", "status"}},
      {{"-n", "status"}, "viravi", {"-n", "status"}},
      {{"-n=x", "status"}, "viravi status", {"-n=x"}},
      {{"--node=x", "status"}, "viravi status", {"--node=x"}},
      {{"-", "status"}, "viravi status", {"-"}},
      {{"", "status"}, "viravi status", {""}},
      {{"group", "nosuch"}, "viravi group", {"nosuch"}},
      {{"group", "join", "G1"}, "viravi group join", {"G1"}},
      {{"-i", "G1", "group", "join"}, "viravi group join", {"-i", "G1"}},
      {{"group", "-i", "G1", "join", "x"}, "viravi group join", {"-i", "G1", "x"}},
      {{"probe", "-v", "x"}, "viravi probe", {"-v", "x"}},
      {{"status", "status"}, "viravi status", {"status"}},
  };
  for (const auto& c : cases) {
    TestTree tree;
    const SearchResult r = searchCommand(tree.root(), c.args);
    EXPECT_FALSE(r.error) << c.path;
    EXPECT_EQ(r.command->path(), c.path);
    EXPECT_EQ(r.rest, c.rest) << c.path;
  }
}

TEST(CommandSearchTest, UnknownFirstWordFailsOnlyAtTheRoot) {
  TestTree tree;
  const SearchResult r = searchCommand(tree.root(), {"-v", "probe", "x"});
  EXPECT_EQ(r.error, "unknown command \"x\" for \"viravi\"");
  EXPECT_EQ(searchCommand(tree.root(), {"STATUS"}).error,
            "unknown command \"STATUS\" for \"viravi\"\n\nDid you mean this?\n\tstatus\n");
}

TEST(CommandSearchTest, AliasesAreFound) {
  TestTree tree;
  tree.find("status").aliases = {"st"};
  EXPECT_EQ(searchCommand(tree.root(), {"st"}).command->path(), "viravi status");
}

TEST(ArgRuleTest, ErrorTexts) {
  Command cmd("x", "x");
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
  EXPECT_EQ(checkArgRule(cmd, {"a\n"}), "unknown command \"a\\n\" for \"x\"");
}

}  // namespace
}  // namespace viravi::cli
