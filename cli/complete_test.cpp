#include "cli/complete.h"

#include <gtest/gtest.h>

#include "cli/test_tool.h"
#include "cli/values.h"
#include "io/string_writer.h"

namespace viravi::cli {
namespace {

using testing::Outcome;
using testing::TestTool;

/// The test tool with the completion request, whose `note open` completes
/// its ID from a fixed list (one value unusable as a shell word, one
/// description with control characters) and records the --server value it
/// was asked with.
struct CompletingTool {
  TestTool tool;
  std::shared_ptr<std::string> askedServer = std::make_shared<std::string>();

  CompletingTool() {
    Command& open = tool.find("note open");
    auto ids = [asked = askedServer](const Values& parsed) {
      *asked = parsed.text("server");
      return std::vector<Candidate>{
          {"n-1", "alpha"}, {"n-2", "beta\x1b[2J\nteam\xc2\x9b"}, {"bad id", "x"}, {"", "empty"}};
    };
    open.localOptions().front().completeValue = ids;
    open.completeArguments = [ids](const Values& parsed,
                                   const std::vector<std::string>& positional) {
      return positional.empty() ? ids(parsed) : std::vector<Candidate>{};
    };
  }

  Outcome run(const std::vector<std::string>& args) {
    return tool.run(args, {}, makeCompletionRequestCommand);
  }

  Outcome complete(std::vector<std::string> words, bool withDescriptions = true) {
    words.insert(words.begin(), withDescriptions ? "__complete" : "__completeNoDesc");
    return run(words);
  }
};

TEST(CompleteTest, RepliesForHalfTypedLines) {
  struct Case {
    std::vector<std::string> words;
    std::string reply;
  };
  const std::string notes =
      "create\tCreate a note\nopen\tOpen a note\nappend\tAppend text to a note\n";
  const std::string ids = "n-1\talpha\nn-2\tbeta [2J team \n";
  const Case cases[] = {
      // Command words: the root's children (hidden ones never), then by prefix.
      {{"no"}, "note\tWork with notes\n:nofile\n"},
      {{"note", ""}, notes + ":nofile\n"},
      {{"note", "o"}, "open\tOpen a note\n:nofile\n"},
      {{"--server", "x", "note", "a"}, "append\tAppend text to a note\n:nofile\n"},
      {{"-s", "x", "note", ""}, notes + ":nofile\n"},
      {{"nosuch", ""}, ":nofile\n"},
      {{"zz"}, ":nofile\n"},
      {{"__c"}, ":nofile\n"},
      // Options of the command reached, with inherited ones; given ones drop out.
      {{"note", "open", "--"},
       "--id\tnote ID\n--help\thelp for open\n--server\tserver address\n:nofile\n"},
      {{"note", "open", "-"},
       "--id\tnote ID\n-i\tnote ID\n--help\thelp for open\n-h\thelp for open\n"
       "--server\tserver address\n-s\tserver address\n:nofile\n"},
      {{"note", "open", "--server", "x", "--"}, "--id\tnote ID\n--help\thelp for open\n:nofile\n"},
      {{"note", "open", "-i", "n-1", "--s"}, "--server\tserver address\n:nofile\n"},
      // List options may be given again.
      {{"tag", "match", "--labels", "a", "--l"}, "--labels\tlabels (comma-separated)\n:nofile\n"},
      // Free text values offer nothing, whatever the shape of the option.
      {{"--server", ""}, ":nofile\n"},
      {{"note", "append", "--text", ""}, ":nofile\n"},
      {{"note", "append", "-t", ""}, ":nofile\n"},
      {{"note", "append", "--text="}, ":nofile\n"},
      // IDs for the first input: as a positional argument and as the option's value.
      {{"note", "open", ""}, ids + ":nofile\n"},
      {{"note", "open", "n-2"}, "n-2\tbeta [2J team \n:nofile\n"},
      {{"note", "open", "--id", "n-"}, ids + ":nofile\n"},
      {{"note", "open", "-i", "n-1"}, "n-1\talpha\n:nofile\n"},
      {{"note", "open", "--id=n-1"}, "--id=n-1\talpha\n:nofile\n"},
      {{"note", "open", "n-1", ""}, ":nofile\n"},
      // After "--" everything is positional.
      {{"note", "open", "--", "-"}, ":nofile\n"},
      // `help` takes a command path.
      {{"help", "n"}, "note\tWork with notes\n:nofile\n"},
      {{"help", "note", "c"}, "create\tCreate a note\n:nofile\n"},
      // `completion` lists its shells; they take nothing.
      {{"completion", "z"}, "zsh\tGenerate the autocompletion script for zsh\n:nofile\n"},
      {{"completion", "bash", ""}, ":nofile\n"},
      // A line that does not parse offers nothing rather than a guess.
      {{"note", "open", "--nosuch", ""}, ":nofile\n"},
  };
  for (const Case& c : cases) {
    CompletingTool t;
    const Outcome o = t.complete(c.words);
    std::string line;
    for (const auto& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(o.out, c.reply) << line;
    EXPECT_EQ(o.err, "") << line;
    EXPECT_EQ(o.status, 0) << line;
  }
}

TEST(CompleteTest, NoDescriptionsAndNoWords) {
  CompletingTool t;
  EXPECT_EQ(t.complete({"note", "open", ""}, false).out, "n-1\nn-2\n:nofile\n");
  const std::string all = CompletingTool().complete({}).out;
  EXPECT_EQ(all.rfind("status\tShow the state\nnote\tWork with notes\n", 0), 0u) << all;
  EXPECT_NE(all.find("\nhelp\tHelp about any command\ncompletion\t"), std::string::npos) << all;
  EXPECT_EQ(all.find("__complete"), std::string::npos);
}

TEST(CompleteTest, CompletersSeeTheValuesGivenAnywhereOnTheLine) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--server", "http://a:1", "note", "open", ""},
        std::vector<std::string>{"note", "--server=http://a:1", "open", ""},
        std::vector<std::string>{"note", "open", "-s", "http://a:1", ""},
        std::vector<std::string>{"note", "open", "-s", "http://a:1", "--id", ""}}) {
    CompletingTool t;
    t.complete(words);
    EXPECT_EQ(*t.askedServer, "http://a:1");
  }
}

TEST(CompleteTest, OrdinaryRunsAreUntouched) {
  // The request command exists only in a run that names it: listings,
  // suggestions and unknown-command errors stay as they were.
  CompletingTool t;
  const Outcome help = t.run({"--help"});
  EXPECT_EQ(help.out.find("__complete"), std::string::npos);
  const Outcome typo = t.run({"__completeX"});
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
      {{"__complete", "no"}, true}, {{"-s", "x", "__completeNoDesc", ""}, true},
      {{"status"}, false},          {{"--help"}, false},
      {{"__completeX"}, false},     {{"completion", "bash"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    CompletingTool t;
    io::StringWriter out, err;
    int told = 0;
    std::string writtenBefore = "(not told)";
    const Program program{t.tool.root(), {}, makeCompletionRequestCommand};
    const int status = run(program, c.args, Io{out, err, [&] {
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
  io::StringWriter out;
  writeCompletionReply(out, Completions{{{"a", "d"}}, false, true}, true);
  EXPECT_EQ(out.str(), "a\td\n:nospace\n");
  io::StringWriter second;
  writeCompletionReply(second, Completions{{}, true, true}, false);
  EXPECT_EQ(second.str(), ":nofile nospace\n");
}

}  // namespace
}  // namespace viravi::cli
