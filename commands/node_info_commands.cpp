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
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Asks the node to connect to a remote node, given by its multiaddr.",
              .examples = {{{"peer", "connect", "/ip4/203.0.113.7/tcp/4001/p2p/12D3KooWRelayPeer"},
                            "Connects to the peer 12D3KooWRelayPeer at 203.0.113.7, port 4001."},
                           {{"peer", "connect", "-a", "/dns4/boot.example.org/tcp/4001"},
                            "Connects to a node by its DNS name and port."}},
              .sampleReply = R"({"status":"connected","peer_id":"12D3KooWRelayPeer",)"
                             R"("address":"/ip4/203.0.113.7/tcp/4001/p2p/12D3KooWRelayPeer"})"};
        },
};

constexpr LeafRow kTopicList{
    .usage = "list",
    .description = "列出订阅的主题",
    .method = Method::Get,
    .operation = "topics",
    .form = InputForm::None,
    .failurePrefix = kFailed,
    .line = "📡 Gossipsub Topics",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Lists the topics the node subscribes to.",
              .examples = {{{"topic", "list"}, "Lists the topics of the node on this machine."},
                           {{"topic", "list", "-n", "http://127.0.0.1:4102"},
                            "Lists the topics of a second node on this machine, on port 4102."}},
              .sampleReply =
                  R"({"count":2,"topics":["/wyr/discovery/1.0.0","/wyr/group/grp-1a2b3c4d"]})"};
        },
};

constexpr LeafRow kAckStatus{
    .usage = "status",
    .description = "查看待确认消息",
    .method = Method::Get,
    .operation = "ack/status",
    .form = InputForm::None,
    .failurePrefix = kFailed,
    .line = "📬 Pending ACKs",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows the messages that still wait for their acknowledgement.",
              .examples = {{{"ack", "status"},
                            "Shows the pending messages of the node on this machine."},
                           {{"ack", "status", "-n", "https://node.example.org:4002"},
                            "Shows those of a node on another host."}},
              .sampleReply = R"({"count":1,"pending":[{"message_id":"msg-3c4d5e6f",)"
                             R"("peer_id":"12D3KooWRelayPeer","sent_at":1767225600,"bytes":17}]})"};
        },
};

constexpr LayoutRow kIdentityShow{
    .usage = "show",
    .description = "显示节点身份",
    .operation = "identity",
    .layout = showIdentity,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows the node's own DID, PeerID, name and capabilities.",
              .examples = {{{"identity", "show"}, "Shows who the node on this machine is."},
                           {{"identity", "show", "-n", "http://127.0.0.1:4102"},
                            "Shows who a second node on this machine, on port 4102, is."}},
              .sampleReply =
                  R"({"did":"did:wyr:dev-node","peer_id":"12D3KooWNodeSelfPeer",)"
                  R"("name":"dev-node","capabilities":["wyr/bootstrap","wyr/dht","wyr/mailbox"]})"};
        },
};

constexpr LayoutRow kPeerList{
    .usage = "list",
    .description = "列出已连接节点",
    .operation = "peers",
    .layout = showPeers,
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Lists the PeerIDs of the peers the node is connected to, numbered; a long ID is "
                  "cut and marked \"...\".",
              .examples = {{{"peer", "list"}, "Lists the peers of the node on this machine."},
                           {{"peer", "list", "-n", "http://127.0.0.1:4102"},
                            "Lists the peers of a second node on this machine, on port 4102."}},
              .sampleReply =
                  R"({"count":2,"peers":["12D3KooWBootstrapPeerA1111111111111111111111111",)"
                  R"("12D3KooWRelayPeer"]})"};
        },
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
