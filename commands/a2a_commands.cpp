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
    .failurePrefix = kFailed,
    .line = "🃏 AgentCard",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows the node's own AgentCard.",
              .examples = {{{"a2a", "card"}, "Shows the card of the node on this machine."},
                           {{"a2a", "card", "-n", "https://node.example.org:4002"},
                            "Shows the card of a node on another host."}},
              .sampleReply =
                  R"({"did":"did:wyr:dev-node","name":"dev-node",)"
                  R"("description":"viravi development node",)"
                  R"("capabilities":["wyr/bootstrap","wyr/dht","wyr/mailbox"],"version":"0.1.0"})"};
        },
};

constexpr LeafRow kDiscover{
    .usage = "discover <did>",
    .description = "发现 Agent",
    .method = Method::Get,
    .operation = "a2a/discover",
    .form = InputForm::One,
    .options = {{.name = "did", .shorthand = 'd', .help = "目标 Agent DID", .key = "did"}},
    .missingMessage = kNeedDid,
    .failurePrefix = "❌ 发现失败: ",
    .line = "🔍 Discover Agent",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Fetches the AgentCard of the agent with the given DID.",
              .examples = {{{"a2a", "discover", "did:wyr:translator"},
                            "Shows the card of the agent did:wyr:translator."},
                           {{"a2a", "discover", "-d", "did:wyr:summarizer"},
                            "Shows the card of did:wyr:summarizer."}},
              .sampleReply =
                  R"({"did":"did:wyr:translator","name":"translator",)"
                  R"("description":"translates text","capabilities":["nlp/translate","wyr/dht"]})"};
        },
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
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Asks the node for the agents that offer the given capabilities.",
              .examples = {{{"a2a", "match", "nlp/translate"},
                            "Finds agents with the capability nlp/translate."},
                           {{"a2a", "match", "-c", "wyr/bootstrap,wyr/dht"},
                            "Matches two capabilities, given as one comma-separated list."},
                           {{"a2a", "match", "nlp/translate", "nlp/summarize"},
                            "Matches two capabilities, given as two arguments."}},
              .sampleReply =
                  R"({"count":1,"agents":[{"did":"did:wyr:translator",)"
                  R"("name":"translator","capabilities":["nlp/translate","wyr/dht"]}]})"};
        },
};

constexpr LeafRow kTaskSend{
    .usage = "task-send <receiver_did> <message>",
    .description = "发送 A2A 任务消息",
    .method = Method::Post,
    .operation = "a2a/task/send",
    .form = InputForm::Two,
    .options = {kReceiverDidOption,
                {.name = "content", .shorthand = 'c', .help = "消息内容", .key = "text"}},
    .missingMessage = "❌ 需要指定 --did 和 --content 参数",
    .failurePrefix = "❌ 发送失败: ",
    .echo = EchoLine{.before = "📤 A2A 任务已发送到: ", .limit = 20},
    .fixedBody = {{"role", "user"}},
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Sends a task, a piece of work described by a message, to the agent with the "
                  "given DID. The reply is the new task: its ID, by which the other task commands "
                  "find it, its state and its history of messages.",
              .examples = {{{"a2a", "task-send", "did:wyr:translator", "translate to French"},
                            "Asks the agent did:wyr:translator to translate."},
                           {{"a2a", "task-send", "-d", "did:wyr:summarizer", "-c",
                             "summarise notes"},
                            "The same with options, for did:wyr:summarizer."}},
              .sampleReply = R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
                             R"("state":"submitted","history":[{"role":"user",)"
                             R"("text":"translate to French"}],"created_at":1767225600})"};
        },
};

constexpr LeafRow kTaskGet{
    .usage = "task-get <task_id>",
    .description = "获取任务详情",
    .method = Method::Get,
    .operation = "a2a/task/get",
    .form = InputForm::One,
    .options = {kTaskIdOption},
    .missingMessage = kNeedId,
    .failurePrefix = kFailed,
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows one task by its ID: its state and its history of messages.",
              .examples = {{{"a2a", "task-get", "task-5e6f7a8b"}, "Shows the task task-5e6f7a8b."},
                           {{"a2a", "task-get", "-i", "task-5e6f7a8b", "-n",
                             "http://127.0.0.1:4102"},
                            "Shows the same task as a second node on this machine knows it."}},
              .sampleReply =
                  R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
                  R"("state":"completed","history":[{"role":"user","text":"translate to French"},)"
                  R"({"role":"agent","text":"traduire en français"}],"created_at":1767225600})"};
        },
};

constexpr LeafRow kTaskList{
    .usage = "task-list",
    .description = "列出任务",
    .method = Method::Get,
    .operation = "a2a/task/list",
    .form = InputForm::None,
    .failurePrefix = kFailed,
    .line = "📋 A2A Tasks",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Lists the tasks the node knows.",
              .examples = {{{"a2a", "task-list"}, "Lists the tasks of the node on this machine."},
                           {{"a2a", "task-list", "-n", "https://node.example.org:4002"},
                            "Lists the tasks of a node on another host."}},
              .sampleReply = R"({"count":1,"tasks":[{"id":"task-5e6f7a8b",)"
                             R"("receiver_did":"did:wyr:translator","state":"working"}]})"};
        },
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
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Changes the node's AgentCard and publishes it to the network. Only the parts "
                  "given are changed.",
              .examples = {{{"a2a", "publish", "--name", "translator", "--caps",
                             "nlp/translate,wyr/dht"},
                            "Publishes the card with a new name and two capabilities."},
                           {{"a2a", "publish", "--description", "translates text"},
                            "Changes the description only."}},
              .sampleReply = R"({"status":"published","card":{"did":"did:wyr:dev-node",)"
                             R"("name":"translator","capabilities":["nlp/translate","wyr/dht"]}})"};
        },
};

// The cancel confirmation deliberately starts with the same mark as failure
// lines; it is still a success and goes to standard output.
constexpr LeafRow kTaskCancel{
    .usage = "task-cancel <task_id>",
    .description = "取消 A2A 任务",
    .method = Method::Post,
    .operation = "a2a/task/cancel",
    .form = InputForm::One,
    .options = {kTaskIdOption},
    .missingMessage = kNeedId,
    .failurePrefix = "❌ 取消失败: ",
    .echo = EchoLine{.before = "❌ 任务已取消: ", .limit = 16},
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Cancels a task by its ID. Its confirmation begins with the same mark as a "
                  "failure line, yet it is a success and goes to standard output.",
              .examples = {{{"a2a", "task-cancel", "task-5e6f7a8b"},
                            "Cancels the task task-5e6f7a8b."},
                           {{"a2a", "task-cancel", "-i", "task-9c0d1e2f"},
                            "Cancels task-9c0d1e2f."}},
              .sampleReply = R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
                             R"("state":"canceled"})"};
        },
};

}  // namespace

void declareA2aLeaves(cli::Command& a2a, const SharedClientFactory& makeClient) {
  for (const LeafRow* row :
       {&kCard, &kDiscover, &kMatch, &kTaskSend, &kTaskGet, &kTaskList, &kTaskCancel, &kPublish})
    addLeaf(a2a, *row, makeClient);
}

}  // namespace viravi::commands
