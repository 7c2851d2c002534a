#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LeafRow kPeerConnect{
    .usage = "connect <multiaddr>",
    .description = "连接到远程节点",
    .method = Method::Post,
    .operation = "connect",
    .form = InputForm::One,
    .options =
        {{.name = "address", .shorthand = 'a', .help = "节点多地址 (multiaddr)", .key = "address"}},
    .missingMessage = "❌ 需要指定 --address/-a 参数",
    .failurePrefix = "❌ 连接失败: ",
    .echo = EchoLine{.before = "🔗 已连接: "},
};

constexpr LeafRow kTopicList{
    .usage = "list",
    .description = "列出订阅的主题",
    .method = Method::Get,
    .operation = "topics",
    .form = InputForm::None,
    .failurePrefix = "❌ ",
    .line = "📡 Gossipsub Topics",
};

constexpr LeafRow kAckStatus{
    .usage = "status",
    .description = "查看待确认消息",
    .method = Method::Get,
    .operation = "ack/status",
    .form = InputForm::None,
    .failurePrefix = "❌ ",
    .line = "📬 Pending ACKs",
};

constexpr LayoutRow kIdentityShow{
    .usage = "show",
    .description = "显示节点身份",
    .operation = "identity",
    .layout = showIdentity,
};

constexpr LayoutRow kPeerList{
    .usage = "list",
    .description = "列出已连接节点",
    .operation = "peers",
    .layout = showPeers,
};

}  // namespace

void declareIdentityLeaves(cli::Command& identity, const SharedClientFactory& makeClient) {
  addLayoutLeaf(identity, kIdentityShow, makeClient);
}

void declarePeerLeaves(cli::Command& peer, const SharedClientFactory& makeClient) {
  addLayoutLeaf(peer, kPeerList, makeClient);
  addLeaf(peer, kPeerConnect, makeClient);
}

void declareTopicLeaves(cli::Command& topic, const SharedClientFactory& makeClient) {
  addLeaf(topic, kTopicList, makeClient);
}

void declareAckLeaves(cli::Command& ack, const SharedClientFactory& makeClient) {
  addLeaf(ack, kAckStatus, makeClient);
}

}  // namespace viravi::commands
