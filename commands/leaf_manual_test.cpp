// What a leaf's page says it sends is what it sends: for every leaf of the
// tree, the request its REQUEST section shows, run with the input names the
// section uses as the inputs, is the request that goes out; and what its
// OUTPUT section says of the line before the reply agrees with the row.
#include "commands/leaf_manual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/test_run.h"

namespace viravi::commands {
namespace {

using testing::kNode;
using testing::runOverScript;

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::string sectionText(const cli::Command& leaf, std::string_view title) {
  for (const cli::ManualSection& section : leaf.manualSections())
    if (section.title == title && !section.entries.empty()) return section.entries[0].text;
  return "";
}

/// The request a page shows: its request line and body lines, each given
/// as a line kept as it is (a tab first).
struct ShownRequest {
  std::string method;
  std::string target;
  std::string body;
};

ShownRequest shownRequest(const std::string& text) {
  ShownRequest shown;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos || start < text.size();
       start = end + 1) {
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with('\t')) continue;
    if (shown.method.empty()) {
      const std::size_t blank = line.find(' ');
      shown.method = line.substr(1, blank - 1);
      shown.target = line.substr(blank + 1);
    } else {
      shown.body += line.substr(1);
    }
  }
  return shown;
}

/// The input names ("<group_id>") in `text`, in order, each once.
std::vector<std::string> inputNamesIn(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    const std::size_t close = text.find('>', at);
    const std::string name = text.substr(at, close - at + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

/// The leaf's words with each input name the page shows as its input: as
/// arguments in the order of the usage line when the usage names them, else
/// each by the option of the same name.
std::vector<std::string> argsFeeding(const cli::Command& leaf,
                                     const std::vector<std::string>& names,
                                     std::vector<std::string> words) {
  std::vector<std::string> positional = inputNamesIn(std::string(leaf.usage()));
  const bool byArguments = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::find(positional.begin(), positional.end(), name) != positional.end();
  });
  if (byArguments) {
    words.insert(words.end(), positional.begin(), positional.end());
    return words;
  }
  for (const std::string& name : names) {
    words.push_back("--" + name.substr(1, name.size() - 2));
    words.push_back(name);
  }
  return words;
}

void collectLeaves(cli::Command& cmd, const std::vector<std::string>& words,
                   std::vector<std::pair<const cli::Command*, std::vector<std::string>>>& into) {
  if (cmd.hasHandler()) into.emplace_back(&cmd, words);
  for (const auto& child : cmd.declareChildren().children()) {
    std::vector<std::string> below = words;
    below.emplace_back(child->name());
    collectLeaves(*child, below, into);
  }
}

TEST(LeafManual, EveryLeafSendsTheRequestItsPageShows) {
  const auto root = buildCommandTree({});
  std::vector<std::pair<const cli::Command*, std::vector<std::string>>> leaves;
  collectLeaves(*root, {}, leaves);
  ASSERT_FALSE(leaves.empty());
  for (const auto& [leaf, words] : leaves) {
    SCOPED_TRACE(leaf->path());
    const ShownRequest shown = shownRequest(sectionText(*leaf, "REQUEST"));
    ASSERT_TRUE(shown.method == "GET" || shown.method == "POST") << shown.method;
    ASSERT_TRUE(shown.target.starts_with("/api/v1/")) << shown.target;
    const auto run =
        runOverScript(argsFeeding(*leaf, inputNamesIn(shown.target + shown.body), words),
                      {http::reply(200, "", "{}")});
    ASSERT_EQ(run.sent.size(), 1u) << run.err;
    const http::ScriptedHop::Sent& sent = run.sent[0];
    EXPECT_EQ(sent.request.method, shown.method == "GET" ? http::Method::Get : http::Method::Post);
    EXPECT_EQ(sent.request.address,
              kNode + replaceAll(replaceAll(shown.target, "<", "%3C"), ">", "%3E"));
    // The page shows the body readably: blanks after separators, a list's
    // further items as "...", and "<" and ">" as they are.
    std::string body = replaceAll(replaceAll(shown.body, ", ...", ""), "\", ", "\",");
    body = replaceAll(replaceAll(body, "], ", "],"), "\": ", "\":");
    body = replaceAll(replaceAll(body, "<", "\\u003c"), ">", "\\u003e");
    EXPECT_EQ(sent.body, shown.method == "GET" ? "" : body);
  }
}

TEST(LeafManual, RequestProseNamesEachInputAndTheWait) {
  const auto root = buildCommandTree({});
  const struct {
    std::vector<std::string> words;
    std::string prose;  // what follows the request block
  } cases[] = {
      {{"group", "info"},
       "<group_id> is the value of --id (-i), or else the first argument. A missing or empty "
       "input stops the command before anything is sent. The value is percent-encoded in the "
       "query. The command waits at most 5 minutes for the reply."},
      {{"group", "join"},
       "<group_id> is the value of --id (-i), or else the first argument. A missing or empty "
       "input stops the command before anything is sent. The body is compact JSON "
       "(Content-Type: application/json), keys in this order. The command waits at most 30 "
       "seconds for the reply."},
      {{"group", "send"},
       "<group_id> is the value of --id (-g), or else the first argument; <message> is the "
       "value of --message (-m), or else the second argument. A missing or empty input stops "
       "the command before anything is sent. The body is compact JSON (Content-Type: "
       "application/json), keys in this order. The command waits at most 30 seconds for the "
       "reply."},
      {{"a2a", "publish"},
       "Each member is sent only when its option gives it: <name> the value of --name, "
       "<description> the value of --description, <caps>, ... the items of --caps. With none "
       "of them, the body is {}. The body is compact JSON (Content-Type: application/json), "
       "keys in this order. The command waits at most 30 seconds for the reply."},
  };
  for (const auto& c : cases) {
    cli::Command* leaf = root.get();
    for (const std::string& word : c.words) leaf = leaf->declareChildren().findChild(word);
    ASSERT_NE(leaf, nullptr);
    const std::string request = sectionText(*leaf, "REQUEST");
    EXPECT_EQ(request.substr(request.rfind("\n\n") + 2), c.prose) << leaf->path();
  }
}

TEST(LeafManual, OutputNamesTheLineBeforeTheReply) {
  const auto root = buildCommandTree({});
  const struct {
    std::vector<std::string> words;
    std::string says;
  } cases[] = {
      {{"group", "send"},
       "a line of \"📤 群组消息已发送到: \" and <group_id> (its first 16 bytes, followed by "
       "\"...\" when it is longer), then the node's reply as indented JSON"},
      {{"group", "create"}, "a line of \"👥 群组已创建: \" and <name>, then the node's reply"},
      {{"topic", "list"}, "the line \"📡 Gossipsub Topics\", then the node's reply"},
      {{"group", "info"}, "standard output gets the node's reply as indented JSON"},
      {{"group", "list"}, "a summary read from the node's reply, in a layout of its own"},
  };
  for (const auto& c : cases) {
    cli::Command* leaf = root.get();
    for (const std::string& word : c.words) leaf = leaf->declareChildren().findChild(word);
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(sectionText(*leaf, "OUTPUT").find(c.says), std::string::npos)
        << sectionText(*leaf, "OUTPUT");
  }
}

}  // namespace
}  // namespace viravi::commands
