#include "commands/commands.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LeafRow kDhtResolve{
    .usage = "resolve <did>",
    .description = "通过 DID 解析 Agent",
    .method = Method::Get,
    .operation = "dht/resolve",
    .form = InputForm::One,
    .options = {{.name = "did", .shorthand = 'd', .help = "要解析的 DID", .key = "did"}},
    .missingMessage = "❌ 需要指定 --did/-d 参数",
    .failurePrefix = "❌ 解析失败: ",
    .echo = EchoLine{.before = "🔍 DHT 解析结果: ", .limit = 30},
};

constexpr LeafRow kDhtRegister{
    .usage = "register",
    .description = "重新注册身份到 DHT",
    .method = Method::Post,
    .operation = "dht/register",
    .form = InputForm::None,
    .failurePrefix = "❌ 注册失败: ",
    .line = "📡 身份已注册到 DHT",
};

constexpr LeafRow kMailboxStats{
    .usage = "stats",
    .description = "查看邮箱统计",
    .method = Method::Get,
    .operation = "mailbox/stats",
    .form = InputForm::None,
    .failurePrefix = "❌ ",
    .line = "📬 Mailbox Stats",
};

constexpr LeafRow kMailboxPull{
    .usage = "pull",
    .description = "拉取离线消息",
    .method = Method::Post,
    .operation = "mailbox/pull",
    .form = InputForm::None,
    .failurePrefix = "❌ 拉取失败: ",
    .line = "📬 离线消息",
};

constexpr LeafRow kMailboxDeliver{
    .usage = "deliver <receiver_did> <message>",
    .description = "投递消息到 Mail Server",
    .method = Method::Post,
    .operation = "mailbox/deliver",
    .form = InputForm::Two,
    .options = {{.name = "did", .shorthand = 'd', .help = "接收方 DID", .key = "receiver_did"},
                {.name = "message", .shorthand = 'm', .help = "消息内容", .key = "text"}},
    .missingMessage = "❌ 需要指定 --did 和 --message 参数",
    .failurePrefix = "❌ 投递失败: ",
    .echo = EchoLine{.before = "📬 消息已投递到: ", .limit = 20},
};

}  // namespace

void declareDhtLeaves(cli::Command& dht, const SharedClientFactory& makeClient) {
  addLeaf(dht, kDhtResolve, makeClient);
  addLeaf(dht, kDhtRegister, makeClient);
}

void declareMailboxLeaves(cli::Command& mailbox, const SharedClientFactory& makeClient) {
  addLeaf(mailbox, kMailboxStats, makeClient);
  addLeaf(mailbox, kMailboxPull, makeClient);
  addLeaf(mailbox, kMailboxDeliver, makeClient);
}

}  // namespace viravi::commands
