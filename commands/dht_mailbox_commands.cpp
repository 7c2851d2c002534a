/*
 * Describes the leaves under the dht and mailbox commands as constant rows and hangs them on their
 * parent command. No request is sent from here: addLeaf turns a row into a command whose handler
 * resolves the inputs, sends one GET or POST and prints the reply as JSON below the row's line.
 * Handlers and manuals refer back to the row instead of copying it, so the rows need static
 * storage, which namespace scope gives them. addLeaf checks a row as it is declared and aborts the
 * program on a contradictory one.
 */
#include "commands/commands.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

// With form One the DID comes from -d, or from the first positional argument when -d is empty.
// "dht resolve did:wyr:translator" thus sends a GET whose query is did=did:wyr:translator. The
// echo shows the DID that was typed, not the one in the reply.
constexpr LeafRow kDhtResolve{
    .usage = "resolve <did>",
    .description = "通过 DID 解析 Agent",
    .method = Method::Get,
    .operation = "dht/resolve",
    .form = InputForm::One,
    .options = {{.name = "did", .shorthand = 'd', .help = "要解析的 DID", .key = "did"}},
    .missingMessage = kNeedDid,
    .failurePrefix = "❌ 解析失败: ",
    .echo = EchoLine{.before = "🔍 DHT 解析结果: ", .limit = 30},
    .notes =
        [] {
          // Built when the lambda is called, so the row itself can stay a compile-time constant.
          // The adjacent raw strings of the sample join without a separator, so each piece has to
          // carry its own commas.
          return cli::ManualNotes{
              .about = "Looks an agent up in the DHT by its DID.",
              .examples = {{{"dht", "resolve", "did:wyr:translator"},
                            "Finds the agent with the DID did:wyr:translator."},
                           {{"dht", "resolve", "-d", "did:wyr:dev-node"},
                            "Resolves the node's own DID, to see that others can find it."}},
              .sampleReply =
                  R"({"did":"did:wyr:translator","peer_id":"12D3KooWTranslatorPeer",)"
                  R"("card":{"did":"did:wyr:translator","name":"translator",)"
                  R"("description":"translates text","capabilities":["nlp/translate"]}})"};
        },
};

// Form None means no options and no missingMessage: rowError refuses a message that could never be
// shown. The POST goes out with an empty payload, and the fixed line appears only once the node
// has answered without an error.
constexpr LeafRow kDhtRegister{
    .usage = "register",
    .description = "重新注册身份到 DHT",
    .method = Method::Post,
    .operation = "dht/register",
    .form = InputForm::None,
    .failurePrefix = "❌ 注册失败: ",
    .line = "📡 身份已注册到 DHT",
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Has the node register its identity in the DHT again, so that other agents can "
                  "resolve its DID.",
              .examples = {{{"dht", "register"},
                            "Registers the identity of the node on this machine."},
                           {{"dht", "register", "-n", "https://node.example.org:4002"},
                            "Registers the identity of a node on another host."}},
              .sampleReply =
                  R"({"status":"registered","did":"did:wyr:dev-node","peer_id":"12D3KooWNodeSelfPeer"})"};
        },
};

// A GET without inputs, so buildQuery returns an empty query.
constexpr LeafRow kMailboxStats{
    .usage = "stats",
    .description = "查看邮箱统计",
    .method = Method::Get,
    .operation = "mailbox/stats",
    .form = InputForm::None,
    .failurePrefix = kFailed,
    .line = "📬 Mailbox Stats",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Shows the mailbox counters of the node.",
              .examples = {{{"mailbox", "stats"},
                            "Shows the counters of the node on this machine."},
                           {{"mailbox", "stats", "-n", "http://127.0.0.1:4102"},
                            "Shows the counters of a second node on this machine, on port 4102."}},
              .sampleReply = R"({"pending":1,"total_messages":9,"store_count":7,"fetch_count":2})"};
        },
};

// A POST although it takes no input. The fixed line is a heading: the messages follow it in the
// printed reply body.
constexpr LeafRow kMailboxPull{
    .usage = "pull",
    .description = "拉取离线消息",
    .method = Method::Post,
    .operation = "mailbox/pull",
    .form = InputForm::None,
    .failurePrefix = "❌ 拉取失败: ",
    .line = "📬 离线消息",
    .notes =
        [] {
          return cli::ManualNotes{
              .about = "Fetches the messages that waited for the node while it was offline.",
              .examples = {{{"mailbox", "pull"}, "Fetches the waiting messages of the node here."},
                           {{"mailbox", "pull", "-n", "https://node.example.org:4002"},
                            "Fetches those of a node on another host."}},
              .sampleReply = R"({"count":1,"messages":[{"id":"mail-0a1b2c3d",)"
                             R"("from":"did:wyr:translator","to":"did:wyr:dev-node",)"
                             R"("text":"done: 3 files","stored_at":1767225600}]})"};
        },
};

// The order of the two options matters: it decides which positional slot feeds which option, and
// the echo shows the first, the receiver. Mixing the two styles has an edge: "deliver -d
// did:wyr:translator hello" reports a missing input, since argument 1 never feeds the message.
constexpr LeafRow kMailboxDeliver{
    .usage = "deliver <receiver_did> <message>",
    .description = "投递消息到 Mail Server",
    .method = Method::Post,
    .operation = "mailbox/deliver",
    .form = InputForm::Two,
    .options = {kReceiverDidOption, kMessageTextOption},
    .missingMessage = "❌ 需要指定 --did 和 --message 参数",
    .failurePrefix = "❌ 投递失败: ",
    .echo = EchoLine{.before = "📬 消息已投递到: ", .limit = 20},
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Hands a text message for a receiver DID to the mail server, which keeps it "
                  "until "
                  "the receiver pulls it.",
              .examples = {{{"mailbox", "deliver", "did:wyr:translator", "see you tomorrow"},
                            "Leaves \"see you tomorrow\" for did:wyr:translator."},
                           {{"mailbox", "deliver", "-d", "did:wyr:summarizer", "-m",
                             "report ready"},
                            "The same with options, for did:wyr:summarizer."}},
              .sampleReply = R"({"status":"stored","id":"mail-4e5f6a7b"})"};
        },
};

}  // namespace

// Both leaves hold the same factory through a shared pointer, so it lives as long as their
// handlers do.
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
