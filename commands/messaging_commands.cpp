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
};

constexpr LeafRow kGroupInfo{
    .usage = "info <group_id>",
    .description = "查看群组信息",
    .method = Method::Get,
    .operation = "group/info",
    .form = InputForm::One,
    .options = {{.name = "id", .shorthand = 'i', .help = "群组 ID", .key = "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ ",
    .firstInputLookup = Lookup::GroupIds,
};

constexpr LeafRow kGroupJoin{
    .usage = "join <group_id>",
    .description = "加入群组",
    .method = Method::Post,
    .operation = "group/join",
    .form = InputForm::One,
    .options = {{.name = "id", .shorthand = 'i', .help = "群组 ID", .key = "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ 加入失败: ",
    .echo = EchoLine{.before = "✅ 已加入群组: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
};

constexpr LeafRow kGroupLeave{
    .usage = "leave <group_id>",
    .description = "退出群组",
    .method = Method::Post,
    .operation = "group/leave",
    .form = InputForm::One,
    .options = {{.name = "id", .shorthand = 'i', .help = "群组 ID", .key = "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ 退出失败: ",
    .echo = EchoLine{.before = "✅ 已退出群组: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
};

constexpr LeafRow kGroupSend{
    .usage = "send <group_id> <message>",
    .description = "发送群组消息",
    .method = Method::Post,
    .operation = "group/send",
    .form = InputForm::Two,
    .options = {{.name = "id", .shorthand = 'g', .help = "群组 ID", .key = "group_id"},
                {.name = "message", .shorthand = 'm', .help = "消息内容", .key = "text"}},
    .missingMessage = "❌ 需要指定 --id 和 --message 参数",
    .failurePrefix = "❌ 发送失败: ",
    .echo = EchoLine{.before = "📤 群组消息已发送到: ", .limit = 16},
    .firstInputLookup = Lookup::GroupIds,
};

constexpr LayoutRow kGroupList{
    .usage = "list",
    .description = "列出群组",
    .operation = "group/list",
    .layout = showGroups,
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
