#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LeafRow kMessageSend{
    .usage = "send <peer_id> <message>",
    .description = "发送消息",
    .method = Method::Post,
    .operation = "message/send",
    .form = InputForm::Two,
    .options = {{.name = "peer", .shorthand = 'p', .help = "目标节点 PeerID", .key = "peer_id"},
                {.name = "text", .shorthand = 't', .help = "消息内容", .key = "text"}},
    .missingMessage = "❌ 需要指定 --peer/-p 和 --text/-t 参数",
    .failurePrefix = "❌ 发送失败: ",
    .echo = EchoLine{.before = "📤 消息已发送到 ", .limit = 20},
    .firstInputLookup = Lookup::PeerIds,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Sends a text message to one peer.",
              .examples = {{{"message", "send", "12D3KooWBootstrapPeerA", "hello from viravi"},
                            "Sends \"hello from viravi\" to the peer 12D3KooWBootstrapPeerA."},
                           {{"message", "send", "-p", "12D3KooWRelayPeer", "-t", "are you there?"},
                            "The same with options, to the peer 12D3KooWRelayPeer."}},
              .sampleReply = R"({"status":"sent","message_id":"msg-3c4d5e6f"})"};
        },
};

constexpr LeafRow kGroupCreate{
    .usage = "create <name>",
    .description = "创建群组",
    .method = Method::Post,
    .operation = "group/create",
    .form = InputForm::One,
    .options = {{.name = "name", .shorthand = 'N', .help = "群组名称", .key = "name"}},
    .missingMessage = "❌ 需要指定 --name 参数",
    .failurePrefix = "❌ 创建失败: ",
    .echo = EchoLine{.before = "👥 群组已创建: "},
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Creates a group with the given name; the reply carries the new group's ID.",
              .examples = {{{"group", "create", "release team"},
                            "Creates the group \"release team\"."},
                           {{"group", "create", "-N", "ops"},
                            "Creates the group \"ops\", named by option."}},
              .sampleReply =
                  R"({"group_id":"grp-1a2b3c4d","name":"release team","topic":"/wyr/group/grp-1a2b3c4d"})"};
        },
};

constexpr LeafRow kGroupInfo{
    .usage = "info <group_id>",
    .description = "查看群组信息",
    .method = Method::Get,
    .operation = "group/info",
    .form = InputForm::One,
    .options = {kGroupIdOption},
    .missingMessage = kNeedId,
    .failurePrefix = kFailed,
    .firstInputLookup = Lookup::GroupIds,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows what the node knows of one group.",
              .examples =
                  {{{"group", "info", "grp-1a2b3c4d"}, "Shows the group grp-1a2b3c4d."},
                   {{"group", "info", "-i", "grp-9f8e7d6c", "-n", "http://127.0.0.1:4102"},
                    "Shows the group grp-9f8e7d6c as a second node on this machine knows it."}},
              .sampleReply = R"({"group_id":"grp-1a2b3c4d","name":"release team",)"
                             R"("members":["12D3KooWNodeSelfPeer","12D3KooWRelayPeer"],)"
                             R"("created_at":1767225600,"message_count":12})"};
        },
};

constexpr LeafRow kGroupJoin{
    .usage = "join <group_id>",
    .description = "加入群组",
    .method = Method::Post,
    .operation = "group/join",
    .form = InputForm::One,
    .options = {kGroupIdOption},
    .missingMessage = kNeedId,
    .failurePrefix = "❌ 加入失败: ",
    .echo = EchoLine{.before = "✅ 已加入群组: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Makes the node a member of a group.",
              .examples = {{{"group", "join", "grp-1a2b3c4d"}, "Joins the group grp-1a2b3c4d."},
                           {{"group", "join", "-i", "grp-9f8e7d6c"},
                            "Joins the group grp-9f8e7d6c."}},
              .sampleReply = R"({"status":"joined","group_id":"grp-1a2b3c4d"})"};
        },
};

constexpr LeafRow kGroupLeave{
    .usage = "leave <group_id>",
    .description = "退出群组",
    .method = Method::Post,
    .operation = "group/leave",
    .form = InputForm::One,
    .options = {kGroupIdOption},
    .missingMessage = kNeedId,
    .failurePrefix = "❌ 退出失败: ",
    .echo = EchoLine{.before = "✅ 已退出群组: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Takes the node out of a group.",
              .examples = {{{"group", "leave", "grp-1a2b3c4d"}, "Leaves the group grp-1a2b3c4d."},
                           {{"group", "leave", "-i", "grp-9f8e7d6c"},
                            "Leaves the group grp-9f8e7d6c."}},
              .sampleReply = R"({"status":"left","group_id":"grp-1a2b3c4d"})"};
        },
};

constexpr LeafRow kGroupSend{
    .usage = "send <group_id> <message>",
    .description = "发送群组消息",
    .method = Method::Post,
    .operation = "group/send",
    .form = InputForm::Two,
    .options = {{.name = "id", .shorthand = 'g', .help = "群组 ID", .key = "group_id"},
                kMessageTextOption},
    .missingMessage = "❌ 需要指定 --id 和 --message 参数",
    .failurePrefix = "❌ 发送失败: ",
    .echo = EchoLine{.before = "📤 群组消息已发送到: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Sends a text message to the members of a group.",
              .examples = {{{"group", "send", "grp-1a2b3c4d", "release at 17:00"},
                            "Sends \"release at 17:00\" to the group grp-1a2b3c4d."},
                           {{"group", "send", "-g", "grp-1a2b3c4d", "-m", "build is green"},
                            "The same with options, for another message."}},
              .sampleReply =
                  R"({"status":"published","group_id":"grp-1a2b3c4d","message_id":"gmsg-7a8b9c0d"})"};
        },
};

constexpr LayoutRow kGroupList{
    .usage = "list",
    .description = "列出群组",
    .operation = "group/list",
    .layout = showGroups,
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Lists the groups the node knows, numbered: name, ID (a long one cut and marked "
                  "\"...\") and number of members.",
              .examples = {{{"group", "list"}, "Lists the groups of the node on this machine."},
                           {{"group", "list", "-n", "https://node.example.org:4002"},
                            "Lists the groups of a node on another host, over https."}},
              .sampleReply = R"([{"group_id":"grp-1a2b3c4d","name":"release team","members":3,)"
                             R"("created_at":1767225600},)"
                             R"({"group_id":"grp-9f8e7d6c","name":"ops","members":1,)"
                             R"("created_at":1767229200}])"};
        },
};

}  // namespace

void declareMessageLeaves(cli::Command& message, const SharedClientFactory& makeClient) {
  addLeaf(message, kMessageSend, makeClient);
}

void declareGroupLeaves(cli::Command& group, const SharedClientFactory& makeClient) {
  addLeaf(group, kGroupCreate, makeClient);
  addLayoutLeaf(group, kGroupList, makeClient);
  addLeaf(group, kGroupInfo, makeClient);
  addLeaf(group, kGroupJoin, makeClient);
  addLeaf(group, kGroupLeave, makeClient);
  addLeaf(group, kGroupSend, makeClient);
}

}  // namespace viravi::commands
