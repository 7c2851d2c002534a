#include "commands/command_tree.h"

#include <memory>
#include <string_view>

#include "commands/commands.h"

namespace viravi::commands {
namespace {

/// A top-level command whose leaves are declared when a line reaches them.
struct Family {
  std::string_view name;
  std::string_view description;
  void (*declareLeaves)(cli::Command& family, const SharedClientFactory& makeClient);
};

/// The families in the order the tree lists them, after `status`.
constexpr Family kFamilies[] = {
    {"identity", "身份管理", declareIdentityLeaves},
    {"peer", "节点管理", declarePeerLeaves},
    {"message", "消息操作", declareMessageLeaves},
    {"group", "群组管理", declareGroupLeaves},
    {"dht", "DHT 操作", declareDhtLeaves},
    {"mailbox", "邮箱操作", declareMailboxLeaves},
    {"a2a", "Agent-to-Agent 通信", declareA2aLeaves},
    {"topic", "Gossipsub 主题管理", declareTopicLeaves},
    {"ack", "消息确认 (ACK) 管理", declareAckLeaves},
};

}  // namespace

std::unique_ptr<cli::Command> buildCommandTree(const ClientFactory& makeClient) {
  auto root =
      std::make_unique<cli::Command>(cli::Text("viravi"), cli::Text("WYR Node Control CLI"),
                                     cli::Text("控制和管理 WYR 节点 — 去中心化通信网络管理工具"));
  root->persistentTextOption(cli::Text::fixed(kNodeOption), 'n', "WYR 节点 API 地址",
                             "http://127.0.0.1:4002");
  const auto shared = std::make_shared<const ClientFactory>(makeClient);
  addStatusCommand(*root, shared);
  for (const Family& family : kFamilies) {
    root->add(cli::Text::fixed(family.name), cli::Text::fixed(family.description))
        .childrenOnDemand(
            [&family, shared](cli::Command& command) { family.declareLeaves(command, shared); });
  }
  return root;
}

}  // namespace viravi::commands
