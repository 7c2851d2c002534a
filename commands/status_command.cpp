#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LayoutRow kStatus{
    .usage = "status",
    .description = "查看节点状态",
    .operation = "status",
    .layout = showStatus,
};

}  // namespace

void addStatusCommand(cli::Command& root, const SharedClientFactory& makeClient) {
  addLayoutLeaf(root, kStatus, makeClient);
}

}  // namespace viravi::commands
