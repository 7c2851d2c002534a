#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

const LeafRow kMessageSend{
    .usage = "send <peer_id> <message>",
    .description = "发送消息",
    .method = Method::Post,
    .operation = "message/send",
    .form = InputForm::Two,
    .options = {{"peer", 'p', false, "目标节点 PeerID", "peer_id"},
                {"text", 't', false, "消息内容", "text"}},
    .missingMessage = "❌ 需要指定 --peer/-p 和 --text/-t 参数",
    .failurePrefix = "❌ 发送失败: ",
    .line = "📤 消息已发送到 %s",
    .echoLimit = 20,
    .firstInputLookup = Lookup::PeerIds,
};

const LeafRow kGroupCreate{
    .usage = "create <name>",
    .description = "创建群组",
    .method = Method::Post,
    .operation = "group/create",
    .form = InputForm::One,
    .options = {{"name", 'N', false, "群组名称", "name"}},
    .missingMessage = "❌ 需要指定 --name 参数",
    .failurePrefix = "❌ 创建失败: ",
    .line = "👥 群组已创建: %s",
};

const LeafRow kGroupInfo{
    .usage = "info <group_id>",
    .description = "查看群组信息",
    .method = Method::Get,
    .operation = "group/info",
    .form = InputForm::One,
    .options = {{"id", 'i', false, "群组 ID", "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ ",
    .line = "",
    .firstInputLookup = Lookup::GroupIds,
};

const LeafRow kGroupJoin{
    .usage = "join <group_id>",
    .description = "加入群组",
    .method = Method::Post,
    .operation = "group/join",
    .form = InputForm::One,
    .options = {{"id", 'i', false, "群组 ID", "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ 加入失败: ",
    .line = "✅ 已加入群组: %s",
    .echoLimit = 16,
    .firstInputLookup = Lookup::GroupIds,
};

const LeafRow kGroupLeave{
    .usage = "leave <group_id>",
    .description = "退出群组",
    .method = Method::Post,
    .operation = "group/leave",
    .form = InputForm::One,
    .options = {{"id", 'i', false, "群组 ID", "group_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ 退出失败: ",
    .line = "✅ 已退出群组: %s",
    .echoLimit = 16,
    .firstInputLookup = Lookup::GroupIds,
};

const LeafRow kGroupSend{
    .usage = "send <group_id> <message>",
    .description = "发送群组消息",
    .method = Method::Post,
    .operation = "group/send",
    .form = InputForm::Two,
    .options = {{"id", 'g', false, "群组 ID", "group_id"},
                {"message", 'm', false, "消息内容", "text"}},
    .missingMessage = "❌ 需要指定 --id 和 --message 参数",
    .failurePrefix = "❌ 发送失败: ",
    .line = "📤 群组消息已发送到: %s",
    .echoLimit = 16,
    .firstInputLookup = Lookup::GroupIds,
};

}  // namespace

void addMessageCommands(cli::Command& root) {
  addLeaf(root.add("message", "消息操作"), kMessageSend);
}

void addGroupCommands(cli::Command& root) {
  cli::Command& group = root.add("group", "群组管理");
  addLeaf(group, kGroupCreate);
  addLayoutLeaf(group, "list", "列出群组", "group/list", showGroups);
  addLeaf(group, kGroupInfo);
  addLeaf(group, kGroupJoin);
  addLeaf(group, kGroupLeave);
  addLeaf(group, kGroupSend);
}

}  // namespace viravi::commands
