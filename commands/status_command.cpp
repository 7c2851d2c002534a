#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {

void addStatusCommand(cli::Command& root) {
  addLayoutLeaf(root, "status", "查看节点状态", "status", showStatus);
}

}  // namespace viravi::commands
