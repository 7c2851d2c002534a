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
  addStatusCommand(*root, makeClient);
  addIdentityCommands(*root, makeClient);
  addPeerCommands(*root, makeClient);
  addMessageCommands(*root, makeClient);
  addGroupCommands(*root, makeClient);
  addDhtCommands(*root, makeClient);
  addMailboxCommands(*root, makeClient);
  addA2aCommands(*root, makeClient);
  addTopicCommands(*root, makeClient);
  addAckCommands(*root, makeClient);
  return root;
}

}  // namespace viravi::commands
