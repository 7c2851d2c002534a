#include "commands/command_tree.h"

#include <memory>

#include "commands/commands.h"

namespace viravi::commands {

std::unique_ptr<cli::Command> buildCommandTree(const ClientFactory& makeClient) {
  auto root =
      std::make_unique<cli::Command>(cli::Text("viravi"), cli::Text("WYR Node Control CLI"),
                                     cli::Text("控制和管理 WYR 节点 — 去中心化通信网络管理工具"));
  root->persistentTextOption(cli::Text::fixed(kNodeOption), 'n', "WYR 节点 API 地址",
                             "http://127.0.0.1:4002");
  const auto shared = std::make_shared<const ClientFactory>(makeClient);
  addStatusCommand(*root, shared);
  addIdentityCommands(*root, shared);
  addPeerCommands(*root, shared);
  addMessageCommands(*root, shared);
  addGroupCommands(*root, shared);
  addDhtCommands(*root, shared);
  addMailboxCommands(*root, shared);
  addA2aCommands(*root, shared);
  addTopicCommands(*root, shared);
  addAckCommands(*root, shared);
  return root;
}

}  // namespace viravi::commands
