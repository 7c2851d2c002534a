// A small command tree for the parser's tests, shaped like viravi's: a root
// with a persistent --node, leaves with text, list and boolean options, range
// and minimum rules, and a handler that records what it was given.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"

namespace viravi::cli::testing {

// One handler call. Only the path and the positional arguments are recorded, not the option
// values.
struct Call {
  std::string path;
  std::vector<std::string> args;
};

// status starts at -1, which no handler here returns, so an Outcome that was never filled differs
// from a successful run.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The constructor builds the tree, run sends a command line through it, and calls shows which
// handlers ran and with what arguments. Output and status come back from run, while the record of
// calls grows over the object's lifetime.
class TestTree {
 public:
  TestTree() : root_(std::make_unique<Command>("viravi", "WYR Node Control CLI", kRootLong)) {
    root_->persistentTextOption("node", 'n', "WYR 节点 API 地址", "http://127.0.0.1:4002");
    root_->add("status", "查看节点状态").handler(recorder());

    Command& group = root_->add("group", "群组管理");
    // The range starts at zero although the usage shows <name>, so the count rule also passes a
    // line that gives the name through --name.
    group.add("create <name>", "创建群组")
        .handler(recorder())
        .args(ArgRule::range(0, 1))
        .textOption("name", 'N', "群组名称");
    group.add("join <group_id>", "加入群组")
        .handler(recorder())
        .args(ArgRule::range(0, 1))
        .textOption("id", 'i', "群组 ID");
    // Both values have an option as well as a position, so tests can cover lines with zero, one or
    // two positional arguments.
    group.add("send <group_id> <message>", "发送群组消息")
        .handler(recorder())
        .args(ArgRule::range(0, 2))
        .textOption("id", 'i', "群组 ID")
        .textOption("text", 't', "消息内容");

    Command& message = root_->add("message", "消息操作");
    message.add("send <peer_id> <message>", "发送消息")
        .handler(recorder())
        .args(ArgRule::range(0, 2))
        .textOption("peer", 'p', "目标节点 PeerID")
        .textOption("text", 't', "消息内容");

    Command& a2a = root_->add("a2a", "Agent-to-Agent 通信");
    a2a.add("match [capability...]", "按能力匹配 Agent")
        .handler(recorder())
        .args(ArgRule::minimum(0))
        .listOption("caps", 'c', "能力列表 (逗号分隔)");
    // Declares `caps` again with 0 in place of a letter, where `match` uses 'c': the same long
    // name under two sibling commands.
    a2a.add("publish", "发布 AgentCard")
        .handler(recorder())
        .textOption("name", 0, "Agent 名称")
        .textOption("description", 0, "Agent 描述")
        .listOption("caps", 0, "能力列表 (逗号分隔)");

    // Hangs directly below the root and holds all three option kinds. `color` is the one boolean
    // that starts on, and `mode` the one text option here with a default.
    root_->add("probe <a> <b>", "Try every option kind")
        .handler(recorder())
        .args(ArgRule::minimum(1))
        .boolOption("verbose", 'v', "talk more")
        .boolOption("quiet", 'q', "talk less")
        .boolOption("color", 0, "use colour", true)
        .textOption("count", 'c', "how many")
        .textOption("mode", 'm', "mode name", "fast")
        .listOption("tags", 'T', "tag list");
  }

  Command& root() { return *root_; }

  /// The command at `path` below the root ("group join").
  Command& find(const std::string& path) {
    Command* cmd = root_.get();
    std::istringstream words(path);
    // Goes down one level per word: "group join" visits `group`, then `join`. An empty path gives
    // the root, and each word must name an existing child because the result is used at once.
    for (std::string word; words >> word;) cmd = cmd->findChild(word);
    return *cmd;
  }

  // Each run gets its own streams, so out and err hold the text of that run alone.
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = cli::run(*root_, args, Io{out, err});
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }

  const std::vector<Call>& calls() const { return *calls_; }

  static constexpr const char* kRootLong = "控制和管理 WYR 节点 — 去中心化通信网络管理工具";

 private:
  Handler recorder() {
    // Captures the shared pointer by value rather than `this`, so handlers keep writing to the
    // same record even if the TestTree is moved.
    return [calls = calls_](Command& cmd, const std::vector<std::string>& args, Io&) {
      calls->push_back({cmd.path(), args});
      return 0;
    };
  }

  std::shared_ptr<std::vector<Call>> calls_ = std::make_shared<std::vector<Call>>();
  std::unique_ptr<Command> root_;
};

/// A root with viravi's real top-level commands, in viravi's order and with
/// their real descriptions; `group` has its six leaves, the other groups one.
inline std::unique_ptr<Command> viraviTopLevel() {
  auto root = std::make_unique<Command>("viravi", "WYR Node Control CLI", TestTree::kRootLong);
  root->persistentTextOption("node", 'n', "WYR 节点 API 地址", "http://127.0.0.1:4002");
  const auto noop = [](Command&, const std::vector<std::string>&, Io&) { return 0; };
  root->add("status", "查看节点状态").handler(noop);
  const std::pair<const char*, const char*> groups[] = {{"identity", "身份管理"},
                                                        {"peer", "节点管理"},
                                                        {"message", "消息操作"},
                                                        {"group", "群组管理"},
                                                        {"dht", "DHT 操作"},
                                                        {"mailbox", "邮箱操作"},
                                                        {"a2a", "Agent-to-Agent 通信"},
                                                        {"topic", "Gossipsub 主题管理"},
                                                        {"ack", "消息确认 (ACK) 管理"}};
  for (const auto& [name, description] : groups) {
    Command& group = root->add(name, description);
    // Compares text, since `!=` between two `const char*` would compare addresses.
    if (std::string(name) != "group") {
      group.add("list", "列出").handler(noop);
      continue;
    }
    const std::pair<const char*, const char*> leaves[] = {
        {"create <name>", "创建群组"},       {"list", "列出群组"},
        {"info [group_id]", "查看群组信息"}, {"join [group_id]", "加入群组"},
        {"leave [group_id]", "退出群组"},    {"send", "发送群组消息"}};
    for (const auto& [usage, text] : leaves) group.add(usage, text).handler(noop);
  }
  return root;
}

}  // namespace viravi::cli::testing
