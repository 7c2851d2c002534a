#include "commands/commands.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

const LeafRow kDhtResolve{
    .usage = "resolve <did>",
    .description = "通过 DID 解析 Agent",
    .method = Method::Get,
    .operation = "dht/resolve",
    .form = InputForm::One,
    .options = {{"did", 'd', false, "要解析的 DID", "did"}},
    .missingMessage = "❌ 需要指定 --did/-d 参数",
    .failurePrefix = "❌ 解析失败: ",
    .line = "🔍 DHT 解析结果: %s",
    .echoLimit = 30,
};

const LeafRow kDhtRegister{
    .usage = "register",
    .description = "重新注册身份到 DHT",
    .method = Method::Post,
    .operation = "dht/register",
    .form = InputForm::None,
    .options = {},
    .missingMessage = "",
    .failurePrefix = "❌ 注册失败: ",
    .line = "📡 身份已注册到 DHT",
};

const LeafRow kMailboxStats{
    .usage = "stats",
    .description = "查看邮箱统计",
    .method = Method::Get,
    .operation = "mailbox/stats",
    .form = InputForm::None,
    .options = {},
    .missingMessage = "",
    .failurePrefix = "❌ ",
    .line = "📬 Mailbox Stats",
};

const LeafRow kMailboxPull{
    .usage = "pull",
    .description = "拉取离线消息",
    .method = Method::Post,
    .operation = "mailbox/pull",
    .form = InputForm::None,
    .options = {},
    .missingMessage = "",
    .failurePrefix = "❌ 拉取失败: ",
    .line = "📬 离线消息",
};

const LeafRow kMailboxDeliver{
    .usage = "deliver <receiver_did> <message>",
    .description = "投递消息到 Mail Server",
    .method = Method::Post,
    .operation = "mailbox/deliver",
    .form = InputForm::Two,
    .options = {{"did", 'd', false, "接收方 DID", "receiver_did"},
                {"message", 'm', false, "消息内容", "text"}},
    .missingMessage = "❌ 需要指定 --did 和 --message 参数",
    .failurePrefix = "❌ 投递失败: ",
    .line = "📬 消息已投递到: %s",
    .echoLimit = 20,
};

}  // namespace

void addDhtCommands(cli::Command& root) {
  cli::Command& dht = root.add("dht", "DHT 操作");
  addLeaf(dht, kDhtResolve);
  addLeaf(dht, kDhtRegister);
}

void addMailboxCommands(cli::Command& root) {
  cli::Command& mailbox = root.add("mailbox", "邮箱操作");
  addLeaf(mailbox, kMailboxStats);
  addLeaf(mailbox, kMailboxPull);
  addLeaf(mailbox, kMailboxDeliver);
}

}  // namespace viravi::commands
