// The notes the manual pages take from beside the command table: every
// command has its paragraph and every leaf its examples and sample reply,
// no note speaks of a command the tree lacks, and each example is a line the
// program runs, as the command of the page it is shown on.
#include "commands/manual_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "cli/builtins.h"
#include "commands/test_run.h"

namespace viravi::commands {
namespace {

using testing::runOverScript;

/// The path below the root of every command under `cmd`, and of the leaves.
void collectPaths(const cli::Command& cmd, const std::string& path, std::set<std::string>& all,
                  std::set<std::string>& leaves) {
  all.insert(path);
  if (cmd.hasHandler()) leaves.insert(path);
  for (const auto& child : cmd.children())
    collectPaths(*child, (path.empty() ? "" : path + " ").append(child->name()), all, leaves);
}

std::vector<std::string> wordsOf(std::string_view path) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find(' ', start), path.size());
    words.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(ManualNotes, EveryCommandHasItsParagraphAndEveryLeafItsExamples) {
  const auto root = buildCommandTree({});
  std::set<std::string> own, leaves, withBuiltins, unused;
  collectPaths(*root, "", own, leaves);
  cli::completeTree(cli::Program{.root = *root}, {});
  collectPaths(*root, "", withBuiltins, unused);

  for (const std::string& path : own) {
    SCOPED_TRACE(path);
    const CommandNotes* notes = notesFor(path);
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->about.empty());
    if (leaves.count(path) == 0) continue;
    EXPECT_GE(notes->examples.size(), 2u);
    EXPECT_LE(notes->examples.size(), 3u);
    EXPECT_FALSE(notes->sampleReply.empty());
  }
  for (const std::string_view builtin : {"help", "completion"})
    EXPECT_NE(notesFor(builtin), nullptr) << builtin;
  for (const CommandNotes& notes : commandNotes()) {
    EXPECT_EQ(withBuiltins.count(std::string(notes.path)), 1u) << notes.path;
    EXPECT_TRUE(notes.sampleReply.empty() || leaves.count(std::string(notes.path)) == 1)
        << notes.path;
  }
}

TEST(ManualNotes, EachExampleRunsAsTheCommandOfItsPage) {
  for (const CommandNotes& notes : commandNotes()) {
    const std::vector<std::string> path = wordsOf(notes.path);
    for (const Example& example : notes.examples) {
      const std::vector<std::string> words(example.words.begin(), example.words.end());
      SCOPED_TRACE(commandLine("viravi", example));
      EXPECT_FALSE(example.what.empty());
      // Its command words, once a leading --node and its value are passed.
      const std::size_t first = words.size() > 1 && words[0] == "-n" ? 2 : 0;
      ASSERT_GE(words.size(), first + path.size());
      EXPECT_TRUE(
          std::equal(path.begin(), path.end(), words.begin() + static_cast<std::ptrdiff_t>(first)));

      const std::string reply = notes.sampleReply.empty() ? "{}" : std::string(notes.sampleReply);
      const auto run = runOverScript(words, {http::reply(200, "", reply)});
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      if (!notes.sampleReply.empty()) {
        EXPECT_EQ(run.sent.size(), 1u);
      }
    }
  }
}

TEST(CommandLine, QuotesWhatAShellWouldSplitOrExpand) {
  const std::pair<Example, std::string> cases[] = {
      {{{"group", "send", "grp-1", "release at 17:00"}},
       "viravi group send grp-1 'release at 17:00'"},
      {{{"a2a", "match", "-c", "wyr/bootstrap,wyr/dht"}},
       "viravi a2a match -c wyr/bootstrap,wyr/dht"},
      {{{"-n", "https://node.example.org:4002", "status"}},
       "viravi -n https://node.example.org:4002 status"},
      {{{"message", "send", "P", "it's $HOME"}}, "viravi message send P 'it'\\''s $HOME'"},
      {{{"group", "create", ""}}, "viravi group create ''"},
      {{{"group", "create", "*?~!"}}, "viravi group create '*?~!'"},
  };
  for (const auto& [example, line] : cases) EXPECT_EQ(commandLine("viravi", example), line);
}

}  // namespace
}  // namespace viravi::commands
