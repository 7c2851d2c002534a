#include "commands.h"
#include "complete.h"
#include "completion_scripts.h"

namespace viravi {

std::unique_ptr<cli::Command> buildRootCommand() {
  auto root = std::make_unique<cli::Command>("viravi", "WYR Node Control CLI",
                                             "控制和管理 WYR 节点 — 去中心化通信网络管理工具");
  root->persistentTextOption("node", 'n', "WYR 节点 API 地址", "http://127.0.0.1:4002");
  addStatusCommand(*root);
  addIdentityCommands(*root);
  addPeerCommands(*root);
  addMessageCommands(*root);
  addGroupCommands(*root);
  addDhtCommands(*root);
  addMailboxCommands(*root);
  addA2aCommands(*root);
  addTopicCommands(*root);
  addAckCommands(*root);
  cli::setCompletionScriptWriter(*root, cli::writeCompletionScript);
  cli::setCompletionRequestCommand(*root, cli::makeCompletionRequestCommand);
  return root;
}

}  // namespace viravi
