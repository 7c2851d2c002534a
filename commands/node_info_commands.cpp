#include "commands/commands.h"
#include "commands/inputs.h"
#include "commands/layouts.h"
#include "commands/leaf.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {
namespace {

const LeafRow kPeerConnect{
    .usage = "connect <multiaddr>",
    .description = "连接到远程节点",
    .method = Method::Post,
    .operation = "connect",
    .form = InputForm::One,
    .options = {{"address", 'a', false, "节点多地址 (multiaddr)", "address"}},
    .missingMessage = "❌ 需要指定 --address/-a 参数",
    .failurePrefix = "❌ 连接失败: ",
    .line = "🔗 已连接: %s",
};

const LeafRow kTopicList{
    .usage = "list",
    .description = "列出订阅的主题",
    .method = Method::Get,
    .operation = "topics",
    .form = InputForm::None,
    .options = {},
    .missingMessage = "",
    .failurePrefix = "❌ ",
    .line = "📡 Gossipsub Topics",
};

const LeafRow kAckStatus{
    .usage = "status",
    .description = "查看待确认消息",
    .method = Method::Get,
    .operation = "ack/status",
    .form = InputForm::None,
    .options = {},
    .missingMessage = "",
    .failurePrefix = "❌ ",
    .line = "📬 Pending ACKs",
};

}  // namespace

void addIdentityCommands(cli::Command& root) {
  cli::Command& identity = root.add("identity", "身份管理");
  addLayoutLeaf(identity, "show", "显示节点身份", "identity", showIdentity);
}

void addPeerCommands(cli::Command& root) {
  cli::Command& peer = root.add("peer", "节点管理");
  addLayoutLeaf(peer, "list", "列出已连接节点", "peers", showPeers);
  addLeaf(peer, kPeerConnect);
}

void addTopicCommands(cli::Command& root) {
  addLeaf(root.add("topic", "Gossipsub 主题管理"), kTopicList);
}

void addAckCommands(cli::Command& root) {
  addLeaf(root.add("ack", "消息确认 (ACK) 管理"), kAckStatus);
}

}  // namespace viravi::commands
