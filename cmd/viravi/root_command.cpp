/*
 * Assembles the tree in one function: a root with a persistent node option, then the command
 * families, then the two completion hooks. A unique_ptr holds the root while the families attach
 * to it by reference, and ownership passes to the caller on return.
 */
#include "cmd/viravi/root_command.h"

#include "cli/complete.h"
#include "cli/completion_scripts.h"
#include "commands/commands.h"

namespace viravi {

std::unique_ptr<cli::Command> buildRootCommand() {
  auto root = std::make_unique<cli::Command>("viravi", "WYR Node Control CLI",
                                             "控制和管理 WYR 节点 — 去中心化通信网络管理工具");
  root->persistentTextOption("node", 'n', "WYR 节点 API 地址", "http://127.0.0.1:4002");
  commands::addStatusCommand(*root);
  commands::addIdentityCommands(*root);
  commands::addPeerCommands(*root);
  commands::addMessageCommands(*root);
  commands::addGroupCommands(*root);
  commands::addDhtCommands(*root);
  commands::addMailboxCommands(*root);
  commands::addA2aCommands(*root);
  commands::addTopicCommands(*root);
  commands::addAckCommands(*root);
  cli::setCompletionScriptWriter(*root, cli::writeCompletionScript);
  cli::setCompletionRequestCommand(*root, cli::makeCompletionRequestCommand);
  return root;
}

}  // namespace viravi
