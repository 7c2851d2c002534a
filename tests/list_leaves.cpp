// Test tool: lists every leaf of the program's own tree, one a line, with
// the request it sends and whether it needs inputs, found by running the
// leaf over a scripted hop as the table test does: bare first, then with
// one and with two arguments. tests/e2e/test_leaf_places.py holds the
// development node, the end-to-end tree and the missing-input cases to it.
//
//   list_leaves   ->   "group join\tPOST group/join\tinputs"
#include <iostream>
#include <string>
#include <vector>

#include "commands/test_run.h"

namespace {

namespace cli = viravi::cli;
namespace commands = viravi::commands;
namespace http = viravi::http;

std::vector<std::string> wordsOf(const cli::Command& leaf) {
  std::vector<std::string> words;
  for (const cli::Command* cmd = &leaf; cmd->parent() != nullptr; cmd = cmd->parent())
    words.insert(words.begin(), std::string(cmd->name()));
  return words;
}

/// "POST group/join" for what `leaf` sends, and whether it sent nothing
/// until it was given an argument; "-" when no run sends anything.
std::string requestOf(const cli::Command& leaf, bool& needsInputs) {
  const std::string apiRoot = commands::testing::kNode + "/api/v1/";
  std::vector<std::string> args = wordsOf(leaf);
  needsInputs = false;
  for (int given = 0; given <= 2; ++given) {
    const auto run = commands::testing::runOverScript(args, {http::reply(200, "", "{}")});
    if (run.sent.size() == 1) {
      const http::HopRequest& request = run.sent[0].request;
      std::string target = request.address.substr(apiRoot.size());
      target = target.substr(0, target.find('?'));
      return (request.method == http::Method::Post ? "POST " : "GET ") + target;
    }
    needsInputs = true;
    args.push_back("x");
  }
  return "-";
}

void list(const cli::Command& cmd) {
  if (cmd.hasHandler()) {
    bool needsInputs = false;
    const std::string request = requestOf(cmd, needsInputs);
    std::string path = cmd.path();
    path = path.substr(path.find(' ') + 1);
    std::cout << path << '\t' << request << '\t' << (needsInputs ? "inputs" : "-") << '\n';
  }
  for (const auto& child : cmd.children()) list(*child);
}

}  // namespace

int main() {
  const auto root = commands::buildCommandTree({});
  cli::declareTree(*root);
  list(*root);
  std::cout.flush();
  return std::cout ? 0 : 1;
}
