#include "cli/complete.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/test_tree.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTree;

/// A test tree whose `group join` completes its ID from a fixed list (one
/// value unusable as a shell word, one description with control characters)
/// and records the --node value it was asked with.
struct CompletingTree {
  TestTree tree;
  std::shared_ptr<std::string> askedNode = std::make_shared<std::string>();

  CompletingTree() {
    setCompletionRequestCommand(tree.root(), makeCompletionRequestCommand);
    Command& join = tree.find("group join");
    auto ids = [asked = askedNode](const Command& cmd) {
      *asked = cmd.text("node");
      return std::vector<Candidate>{
          {"g-1", "alpha"}, {"g-2", "beta\x1b[2J\nteam\xc2\x9b"}, {"bad id", "x"}, {"", "empty"}};
    };
    join.localOptions().front().completeValue = ids;
    join.completeArguments = [ids](const Command& cmd, const std::vector<std::string>& positional) {
      return positional.empty() ? ids(cmd) : std::vector<Candidate>{};
    };
  }

  Outcome complete(std::vector<std::string> words, bool withDescriptions = true) {
    words.insert(words.begin(), withDescriptions ? "__complete" : "__completeNoDesc");
    return tree.run(words);
  }
};

TEST(CompleteTest, RepliesForHalfTypedLines) {
  struct Case {
    std::vector<std::string> words;
    std::string reply;
  };
  const std::string groups = "create\t创建群组\njoin\t加入群组\nsend\t发送群组消息\n";
  const Case cases[] = {
      // Command words: the root's children (hidden ones never), then by prefix.
      {{"gr"}, "group\t群组管理\n:nofile\n"},
      {{"group", ""}, groups + ":nofile\n"},
      {{"group", "j"}, "join\t加入群组\n:nofile\n"},
      {{"--node", "x", "group", "s"}, "send\t发送群组消息\n:nofile\n"},
      {{"-n", "x", "group", ""}, groups + ":nofile\n"},
      {{"nosuch", ""}, ":nofile\n"},
      {{"zz"}, ":nofile\n"},
      {{"__c"}, ":nofile\n"},
      // Options of the command reached, with inherited ones; given ones drop out.
      {{"group", "join", "--"},
       "--id\t群组 ID\n--help\thelp for join\n--node\tWYR 节点 API 地址\n:nofile\n"},
      {{"group", "join", "-"},
       "--id\t群组 ID\n-i\t群组 ID\n--help\thelp for join\n-h\thelp for join\n"
       "--node\tWYR 节点 API 地址\n-n\tWYR 节点 API 地址\n:nofile\n"},
      {{"group", "join", "--node", "x", "--"}, "--id\t群组 ID\n--help\thelp for join\n:nofile\n"},
      {{"group", "join", "-i", "g-1", "--n"}, "--node\tWYR 节点 API 地址\n:nofile\n"},
      // List options may be given again.
      {{"a2a", "match", "--caps", "a", "--c"}, "--caps\t能力列表 (逗号分隔)\n:nofile\n"},
      // Free text values offer nothing, whatever the shape of the option.
      {{"--node", ""}, ":nofile\n"},
      {{"group", "send", "--text", ""}, ":nofile\n"},
      {{"group", "send", "-t", ""}, ":nofile\n"},
      {{"group", "send", "--text="}, ":nofile\n"},
      // IDs for the first input: as a positional argument and as the option's value.
      {{"group", "join", ""}, "g-1\talpha\ng-2\tbeta [2J team \n:nofile\n"},
      {{"group", "join", "g-2"}, "g-2\tbeta [2J team \n:nofile\n"},
      {{"group", "join", "--id", "g-"}, "g-1\talpha\ng-2\tbeta [2J team \n:nofile\n"},
      {{"group", "join", "-i", "g-1"}, "g-1\talpha\n:nofile\n"},
      {{"group", "join", "--id=g-1"}, "--id=g-1\talpha\n:nofile\n"},
      {{"group", "join", "g-1", ""}, ":nofile\n"},
      // After "--" everything is positional.
      {{"group", "join", "--", "-"}, ":nofile\n"},
      // `help` takes a command path.
      {{"help", "g"}, "group\t群组管理\n:nofile\n"},
      {{"help", "group", "c"}, "create\t创建群组\n:nofile\n"},
      // `completion` lists its shells; they take nothing.
      {{"completion", "z"}, "zsh\tGenerate the autocompletion script for zsh\n:nofile\n"},
      {{"completion", "bash", ""}, ":nofile\n"},
      // A line that does not parse offers nothing rather than a guess.
      {{"group", "join", "--nosuch", ""}, ":nofile\n"},
  };
  for (const Case& c : cases) {
    CompletingTree t;
    const Outcome o = t.complete(c.words);
    std::string line;
    for (const auto& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(o.out, c.reply) << line;
    EXPECT_EQ(o.err, "") << line;
    EXPECT_EQ(o.status, 0) << line;
  }
}

TEST(CompleteTest, NoDescriptionsAndNoWords) {
  CompletingTree t;
  EXPECT_EQ(t.complete({"group", "join", ""}, false).out, "g-1\ng-2\n:nofile\n");
  const std::string all = CompletingTree().complete({}).out;
  EXPECT_EQ(all.rfind("status\t查看节点状态\ngroup\t群组管理\n", 0), 0u) << all;
  EXPECT_NE(all.find("\nhelp\tHelp about any command\ncompletion\t"), std::string::npos) << all;
  EXPECT_EQ(all.find("__complete"), std::string::npos);
}

TEST(CompleteTest, LookupsSeeTheNodeGivenAnywhereOnTheLine) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--node", "http://a:1", "group", "join", ""},
        std::vector<std::string>{"group", "--node=http://a:1", "join", ""},
        std::vector<std::string>{"group", "join", "-n", "http://a:1", ""}}) {
    CompletingTree t;
    t.complete(words);
    EXPECT_EQ(*t.askedNode, "http://a:1");
  }
}

TEST(CompleteTest, OrdinaryRunsAreUntouched) {
  // The request command exists only in a run that names it: listings,
  // suggestions and unknown-command errors stay as they were.
  CompletingTree t;
  const Outcome help = t.tree.run({"--help"});
  EXPECT_EQ(help.out.find("__complete"), std::string::npos);
  const Outcome typo = t.tree.run({"__completeX"});
  EXPECT_EQ(typo.status, 1);
  EXPECT_EQ(typo.err.find("Did you mean"), std::string::npos) << typo.err;
}

TEST(CompleteTest, ACompletionRequestSaysSoBeforeItWritesAndNothingElseDoes) {
  // The program's output policy changes for a completion request, so it
  // must hear of it before the first byte of the reply is written.
  struct Case {
    std::vector<std::string> args;
    bool told;
  };
  const Case cases[] = {
      {{"__complete", "gr"}, true}, {{"-n", "x", "__completeNoDesc", ""}, true},
      {{"status"}, false},          {{"--help"}, false},
      {{"__completeX"}, false},     {{"completion", "bash"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    CompletingTree t;
    std::ostringstream out, err;
    int told = 0;
    std::string writtenBefore = "(not told)";
    const int status = run(t.tree.root(), c.args, Io{out, err, [&] {
                                                       ++told;
                                                       writtenBefore = out.str() + err.str();
                                                     }});
    EXPECT_EQ(told, c.told ? 1 : 0);
    if (c.told) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(writtenBefore, "");
      EXPECT_NE(out.str(), "");
    }
  }
}

TEST(CompleteTest, ReplyDirectives) {
  std::ostringstream out;
  writeCompletionReply(out, Completions{{{"a", "d"}}, false, true}, true);
  EXPECT_EQ(out.str(), "a\td\n:nospace\n");
  out.str("");
  writeCompletionReply(out, Completions{{}, true, true}, false);
  EXPECT_EQ(out.str(), ":nofile nospace\n");
}

}  // namespace
}  // namespace viravi::cli
