#include "commands/commands.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LeafRow kCard{
    .usage = "card",
    .description = "查看 AgentCard",
    .method = Method::Get,
    .operation = "a2a/card",
    .form = InputForm::None,
    .failurePrefix = "❌ ",
    .line = "🃏 AgentCard",
};

constexpr LeafRow kDiscover{
    .usage = "discover <did>",
    .description = "发现 Agent",
    .method = Method::Get,
    .operation = "a2a/discover",
    .form = InputForm::One,
    .options = {{.name = "did", .shorthand = 'd', .help = "目标 Agent DID", .key = "did"}},
    .missingMessage = "❌ 需要指定 --did/-d 参数",
    .failurePrefix = "❌ 发现失败: ",
    .line = "🔍 Discover Agent",
};

constexpr LeafRow kMatch{
    .usage = "match <capability1> [capability2...]",
    .description = "按能力匹配 Agent",
    .method = Method::Post,
    .operation = "a2a/match",
    .form = InputForm::List,
    .options = {{.name = "caps",
                 .shorthand = 'c',
                 .kind = OptionKind::List,
                 .help = "能力标签列表 (逗号分隔, 如: wyr/bootstrap,wyr/dht)",
                 .key = "capabilities"}},
    .missingMessage = "❌ 需要指定 --caps 参数或提供能力名称",
    .failurePrefix = "❌ 匹配失败: ",
    .line = "🎯 Matched Agents",
};

constexpr LeafRow kTaskSend{
    .usage = "task-send <receiver_did> <message>",
    .description = "发送 A2A 任务消息",
    .method = Method::Post,
    .operation = "a2a/task/send",
    .form = InputForm::Two,
    .options = {{.name = "did", .shorthand = 'd', .help = "接收方 DID", .key = "receiver_did"},
                {.name = "content", .shorthand = 'c', .help = "消息内容", .key = "text"}},
    .missingMessage = "❌ 需要指定 --did 和 --content 参数",
    .failurePrefix = "❌ 发送失败: ",
    .echo = EchoLine{.before = "📤 A2A 任务已发送到: ", .limit = 20},
    .fixedBody = {{"role", "user"}},
};

constexpr LeafRow kTaskGet{
    .usage = "task-get <task_id>",
    .description = "获取任务详情",
    .method = Method::Get,
    .operation = "a2a/task/get",
    .form = InputForm::One,
    .options = {{.name = "id", .shorthand = 'i', .help = "任务 ID", .key = "task_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ ",
};

constexpr LeafRow kTaskList{
    .usage = "task-list",
    .description = "列出任务",
    .method = Method::Get,
    .operation = "a2a/task/list",
    .form = InputForm::None,
    .failurePrefix = "❌ ",
    .line = "📋 A2A Tasks",
};

constexpr LeafRow kPublish{
    .usage = "publish",
    .description = "发布 AgentCard 到网络",
    .method = Method::Post,
    .operation = "a2a/publish",
    .form = InputForm::OptionsOnly,
    .options = {{.name = "name", .help = "Agent 名称", .key = "name"},
                {.name = "description", .help = "Agent 描述", .key = "description"},
                {.name = "caps",
                 .kind = OptionKind::List,
                 .help = "能力列表 (逗号分隔)",
                 .key = "capabilities"}},
    .failurePrefix = "❌ 发布失败: ",
    .line = "🃏 AgentCard 已发布",
};

// The cancel confirmation deliberately starts with the same mark as failure
// lines; it is still a success and goes to standard output.
constexpr LeafRow kTaskCancel{
    .usage = "task-cancel <task_id>",
    .description = "取消 A2A 任务",
    .method = Method::Post,
    .operation = "a2a/task/cancel",
    .form = InputForm::One,
    .options = {{.name = "id", .shorthand = 'i', .help = "任务 ID", .key = "task_id"}},
    .missingMessage = "❌ 需要指定 --id/-i 参数",
    .failurePrefix = "❌ 取消失败: ",
    .echo = EchoLine{.before = "❌ 任务已取消: ", .limit = 16},
};

}  // namespace

void declareA2aLeaves(cli::Command& a2a, const SharedClientFactory& makeClient) {
  for (const LeafRow* row :
       {&kCard, &kDiscover, &kMatch, &kTaskSend, &kTaskGet, &kTaskList, &kTaskCancel, &kPublish})
    addLeaf(a2a, *row, makeClient);
}

}  // namespace viravi::commands
