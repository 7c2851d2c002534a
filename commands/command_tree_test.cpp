// viravi's whole command tree, run in-process over a scripted hop: for every
// leaf, the request it sends, what it shows for a reply and the line it
// fails with; the inputs each row takes and the line it echoes them in; the
// completion look-ups; and the program's own help and error texts. No socket
// is opened, so a change to one row fails here in seconds.
#include "commands/command_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/builtins.h"
#include "cli/complete.h"
#include "cli/man_page.h"
#include "cli/program.h"
#include "http/scripted_hop.h"
#include "io/string_writer.h"

namespace viravi::commands {
namespace {

using Args = std::vector<std::string>;

// Stands in for the process environment and reports each variable as unset, so nothing set on the
// machine running the tests can change a request.
const http::EnvLookup kNoEnvironment = [](const char*) -> std::optional<std::string> {
  return std::nullopt;
};

// Must equal the default of --node in buildCommandTree. Expected addresses are this text followed
// by a target, so changing the default on one side alone fails the address checks.
const std::string kNode = "http://127.0.0.1:4002";

/// One run of the program's tree: what it wrote, its status and every
/// request its hop was asked to send.
struct Outcome {
  // Starts at a value no test expects, so a status that was never filled in cannot pass for
  // success.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<http::ScriptedHop::Sent> sent;
};

// Each run gets its own hop, tree and writers, so no state carries over between cases. The script
// holds the replies the hop will give; tests that expect no request can leave it empty. The hop is
// declared before the tree because the tree's clients send through it and it has to outlive them.
Outcome runViravi(const Args& args, std::vector<http::HopResult> script = {}) {
  http::ScriptedHop hop(std::move(script));
  const auto root = buildCommandTree(nodeClientFactory(hop, kNoEnvironment));
  // The completion hook is what lets the completion tests below run __complete through the same
  // path as an ordinary command.
  const cli::Program program{.root = *root, .completionRequest = cli::makeCompletionRequestCommand};
  io::StringWriter out, err;
  Outcome run;
  run.status = cli::run(program, args, cli::Io{out, err});
  run.out = out.str();
  run.err = err.str();
  // Kept in the outcome because the hop ends with this function.
  run.sent = hop.sent();
  return run;
}

// Splits at whitespace, so "group info" gives two arguments. An input that contains a space, such
// as "dev chat", would fall apart here and belongs in LeafCase::inputs.
Args wordsOf(const std::string& path) {
  Args words;
  std::istringstream in(path);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Picked to show how a reply is reformatted: the keys are out of order, one string holds angle
// brackets, 1.50 has a spare zero, and 9007199254740993 is 2^53 + 1, which a double would round to
// 9007199254740992.
const std::string kReply = R"({"b":1,"a":"<x>","c":[9007199254740993,1.50]})";
const std::string kPretty =
    "{\n  \"a\": \"\\u003cx\\u003e\",\n  \"b\": 1,\n  \"c\": [\n"
    "    9007199254740993,\n    1.5\n  ]\n}\n";
const std::string kRule = "────────────────────────────────────";
const std::string kNeedId = "❌ 需要指定 --id/-i 参数";
const std::string kNeedDid = "❌ 需要指定 --did/-d 参数";

/// One leaf: its command words and inputs, the request that must go out,
/// standard output for the scripted reply, the prefix of its failure lines
/// and the line it refuses to run without its inputs with.
struct LeafCase {
  // Words joined by single spaces, exactly as collectLeaves writes them, because the coverage test
  // compares the two as strings.
  std::string path;
  // Appended after the path words; the missing-input test runs the leaf without them.
  Args inputs;
  // Also decides the expected content type and the wording of a connection failure.
  http::Method method = http::Method::Get;
  std::string target;  ///< path and query below the node address
  std::string body;    ///< request body; "" for a GET
  std::string out;     ///< standard output for `reply`
  // Includes its own trailing space, since the error text is appended to it directly.
  std::string failurePrefix;
  std::string missing = "";  ///< "" for a leaf without required inputs
  // Leaves that print the reply as JSON share this default. The status, identity show, peer list
  // and group list rows bring their own, because those leaves pick fields out of the reply.
  std::string reply = kReply;
};

// The replies of the formatted leaves sit on edges. An uptime of 3725 seconds is one hour, two
// minutes and five seconds and shows as 1h2m, so the seconds are dropped. A count of 1000000 shows
// as 1e+06. A peer ID past 24 characters and a group ID past 16 are cut and get three dots, and a
// group without a members field counts as 0.
const std::vector<LeafCase>& leafCases() {
  using http::Method;
  // Built on the first call and shared by the tests afterwards. The group info input checks query
  // encoding byte by byte: a space becomes %20 and é, two bytes in UTF-8, becomes %C3%A9, while
  // the dht resolve row shows that ~ stays as it is. The extra words given to status and dht
  // register must leave no trace in the request.
  static const std::vector<LeafCase> cases = {
      {"status",
       {"extra", "words"},
       Method::Get,
       "/api/v1/status",
       "",
       "🪽 WYR Node Status\n" + kRule +
           "\n  状态:     running\n  运行时间: 1h2m\n  连接节点: 3\n  群组:     2\n"
           "  DHT:      Put=12  Get=40  Query=1e+06\n  邮箱:     总计=7  存储=5  拉取=2\n",
       "❌ ",
       "",
       R"({"status":"running","uptime":3725,"peer_count":3,"group_count":2,)"
       R"("dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":1000000},"timestamp":1,)"
       R"("mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2}})"},
      {"identity show",
       {},
       Method::Get,
       "/api/v1/identity",
       "",
       "🪽 WYR Node Identity\n" + kRule +
           "\n  DID:    D\n  PeerID: P\n  Name:   N\n  能力:   a/b, c\n",
       "❌ ",
       "",
       R"({"did":"D","peer_id":"P","name":"N","capabilities":["a/b","c"]})"},
      {"peer list",
       {},
       Method::Get,
       "/api/v1/peers",
       "",
       "🔗 Connected Peers (2)\n" + kRule + "\n  [1] A\n  [2] " + std::string(24, 'p') + "...\n",
       "❌ ",
       "",
       R"({"count":2,"peers":["A","ppppppppppppppppppppppppp"]})"},
      {"peer connect",
       {"/ip4/10.0.0.1/tcp/4001"},
       Method::Post,
       "/api/v1/connect",
       R"({"address":"/ip4/10.0.0.1/tcp/4001"})",
       "🔗 已连接: /ip4/10.0.0.1/tcp/4001\n" + kPretty,
       "❌ 连接失败: ",
       "❌ 需要指定 --address/-a 参数"},
      {"message send",
       {"P1", "hi <all> & bye"},
       Method::Post,
       "/api/v1/message/send",
       R"({"peer_id":"P1","text":"hi \u003call\u003e \u0026 bye"})",
       "📤 消息已发送到 P1\n" + kPretty,
       "❌ 发送失败: ",
       "❌ 需要指定 --peer/-p 和 --text/-t 参数"},
      {"group create",
       {"-N", "dev chat"},
       Method::Post,
       "/api/v1/group/create",
       R"({"name":"dev chat"})",
       "👥 群组已创建: dev chat\n" + kPretty,
       "❌ 创建失败: ",
       "❌ 需要指定 --name 参数"},
      {"group list",
       {},
       Method::Get,
       "/api/v1/group/list",
       "",
       "👥 Groups (2)\n" + kRule + "\n  [1] one (ID: G1, 成员: 3)\n  [2] two (ID: " +
           std::string(16, 'g') + "..., 成员: 0)\n",
       "❌ ",
       "",
       R"([{"group_id":"G1","name":"one","members":3},)"
       R"({"group_id":"ggggggggggggggggg","name":"two"}])"},
      {"group info",
       {"G 1&#+/é"},
       Method::Get,
       "/api/v1/group/info?group_id=G%201%26%23%2B%2F%C3%A9",
       "",
       kPretty,
       "❌ ",
       kNeedId},
      {"group join",
       {"-i", "G1"},
       Method::Post,
       "/api/v1/group/join",
       R"({"group_id":"G1"})",
       "✅ 已加入群组: G1\n" + kPretty,
       "❌ 加入失败: ",
       kNeedId},
      {"group leave",
       {"G1"},
       Method::Post,
       "/api/v1/group/leave",
       R"({"group_id":"G1"})",
       "✅ 已退出群组: G1\n" + kPretty,
       "❌ 退出失败: ",
       kNeedId},
      {"group send",
       {"-g", "G1", "-m", "hi"},
       Method::Post,
       "/api/v1/group/send",
       R"({"group_id":"G1","text":"hi"})",
       "📤 群组消息已发送到: G1\n" + kPretty,
       "❌ 发送失败: ",
       "❌ 需要指定 --id 和 --message 参数"},
      {"dht resolve",
       {"did:wyr:x~y"},
       Method::Get,
       "/api/v1/dht/resolve?did=did%3Awyr%3Ax~y",
       "",
       "🔍 DHT 解析结果: did:wyr:x~y\n" + kPretty,
       "❌ 解析失败: ",
       kNeedDid},
      {"dht register",
       {"extra"},
       Method::Post,
       "/api/v1/dht/register",
       "{}",
       "📡 身份已注册到 DHT\n" + kPretty,
       "❌ 注册失败: "},
      {"mailbox stats",
       {},
       Method::Get,
       "/api/v1/mailbox/stats",
       "",
       "📬 Mailbox Stats\n" + kPretty,
       "❌ "},
      {"mailbox pull",
       {},
       Method::Post,
       "/api/v1/mailbox/pull",
       "{}",
       "📬 离线消息\n" + kPretty,
       "❌ 拉取失败: "},
      {"mailbox deliver",
       {"D1", "hello"},
       Method::Post,
       "/api/v1/mailbox/deliver",
       R"({"receiver_did":"D1","text":"hello"})",
       "📬 消息已投递到: D1\n" + kPretty,
       "❌ 投递失败: ",
       "❌ 需要指定 --did 和 --message 参数"},
      {"a2a card", {}, Method::Get, "/api/v1/a2a/card", "", "🃏 AgentCard\n" + kPretty, "❌ "},
      {"a2a discover",
       {"-d", "D1"},
       Method::Get,
       "/api/v1/a2a/discover?did=D1",
       "",
       "🔍 Discover Agent\n" + kPretty,
       "❌ 发现失败: ",
       kNeedDid},
      {"a2a match",
       {"-c", "a,b", "x", "y"},
       Method::Post,
       "/api/v1/a2a/match",
       R"({"capabilities":["a","b","x","y"]})",
       "🎯 Matched Agents\n" + kPretty,
       "❌ 匹配失败: ",
       "❌ 需要指定 --caps 参数或提供能力名称"},
      {"a2a task-send",
       {"D1", "hello"},
       Method::Post,
       "/api/v1/a2a/task/send",
       R"({"receiver_did":"D1","role":"user","text":"hello"})",
       "📤 A2A 任务已发送到: D1\n" + kPretty,
       "❌ 发送失败: ",
       "❌ 需要指定 --did 和 --content 参数"},
      {"a2a task-get",
       {"T1"},
       Method::Get,
       "/api/v1/a2a/task/get?task_id=T1",
       "",
       kPretty,
       "❌ ",
       kNeedId},
      {"a2a task-list",
       {},
       Method::Get,
       "/api/v1/a2a/task/list",
       "",
       "📋 A2A Tasks\n" + kPretty,
       "❌ "},
      {"a2a task-cancel",
       {"T1"},
       Method::Post,
       "/api/v1/a2a/task/cancel",
       R"({"task_id":"T1"})",
       "❌ 任务已取消: T1\n" + kPretty,
       "❌ 取消失败: ",
       kNeedId},
      {"a2a publish",
       {"--name", "N", "--caps", "a,b"},
       Method::Post,
       "/api/v1/a2a/publish",
       R"({"capabilities":["a","b"],"name":"N"})",
       "🃏 AgentCard 已发布\n" + kPretty,
       "❌ 发布失败: "},
      {"topic list", {}, Method::Get, "/api/v1/topics", "", "📡 Gossipsub Topics\n" + kPretty, "❌ "},
      {"ack status", {}, Method::Get, "/api/v1/ack/status", "", "📬 Pending ACKs\n" + kPretty, "❌ "},
  };
  return cases;
}

// Command words go first and inputs after them, in the order a user would type them.
Args argsOf(const LeafCase& c) {
  Args args = wordsOf(c.path);
  args.insert(args.end(), c.inputs.begin(), c.inputs.end());
  return args;
}

/// Every command below `cmd` (declaring those declared on demand), parents
/// first, with its path below the root ("" for the root).
void collectCommands(cli::Command& cmd, const std::string& path,
                     std::vector<std::pair<std::string, const cli::Command*>>& into) {
  into.emplace_back(path, &cmd);
  for (const auto& child : cmd.declareChildren().children())
    collectCommands(*child, (path.empty() ? "" : path + " ").append(child->name()), into);
}

/// What a leaf of the real tree lacks of the places in C++ it needs beside
/// its row, each fault naming the leaf and the missing piece. Declaring the
/// tree checks every row (rowError), and a faulty row stops the suite there
/// with its usage and its fault. The places outside C++ (the development
/// node's routes, the end-to-end tree, the missing-input cases) are checked
/// from the same walk of the tree by tests/e2e/test_leaf_places.py.
std::vector<std::string> missingPlaces() {
  const auto root = buildCommandTree({});
  std::vector<std::pair<std::string, const cli::Command*>> commands;
  collectCommands(*root, "", commands);
  std::set<std::string> cases;
  for (const LeafCase& c : leafCases()) cases.insert(c.path);

  std::vector<std::string> faults;
  std::set<std::string> leaves;
  for (const auto& [path, cmd] : commands) {
    const std::string name = (cmd->hasHandler() ? "leaf `" : "command `") +
                             (path.empty() ? std::string("viravi") : path) + "`: ";
    const cli::ManualNotes notes = cmd->manualNotes();
    if (notes.about.empty())
      faults.push_back(name + "no manual text (.notes with its .about) in its declaration");
    if (!cmd->hasHandler()) continue;
    leaves.insert(path);
    if (cases.count(path) == 0)
      faults.push_back(name + "no row in leafCases() of commands/command_tree_test.cpp");
    if (notes.examples.size() < 2 || notes.examples.size() > 3)
      faults.push_back(name + "not two or three .examples in its manual notes");
    if (notes.sampleReply.empty()) faults.push_back(name + "no .sampleReply in its manual notes");
  }
  for (const std::string& path : cases)
    if (leaves.count(path) == 0)
      faults.push_back("leafCases() of commands/command_tree_test.cpp: `" + path +
                       "` is no leaf of the tree");

  cli::completeTree(cli::Program{.root = *root}, {});
  describeBuiltins(*root);
  for (const std::string_view builtin : {"help", "completion"})
    if (root->findChild(builtin)->manualNotes().about.empty())
      faults.push_back("command `" + std::string(builtin) +
                       "`: no manual text in describeBuiltins (commands/command_tree.cpp)");
  return faults;
}

TEST(EveryLeaf, HasItsTableCaseItsManualTextAndASoundRow) {
  for (const std::string& fault : missingPlaces()) ADD_FAILURE() << fault;
}

TEST(ManualNotes, EachExampleRunsAsTheCommandOfItsPage) {
  const auto root = buildCommandTree({});
  std::vector<std::pair<std::string, const cli::Command*>> commands;
  collectCommands(*root, "", commands);
  for (const auto& [path, cmd] : commands) {
    const cli::ManualNotes notes = cmd->manualNotes();
    const Args pathWords = wordsOf(path);
    for (const cli::Example& example : notes.examples) {
      const Args words(example.words.begin(), example.words.end());
      SCOPED_TRACE(cli::commandLine("viravi", example));
      EXPECT_FALSE(example.what.empty());
      // Its command words, once a leading --node and its value are passed.
      const std::size_t first = words.size() > 1 && words[0] == "-n" ? 2 : 0;
      ASSERT_GE(words.size(), first + pathWords.size());
      EXPECT_TRUE(std::equal(pathWords.begin(), pathWords.end(),
                             words.begin() + static_cast<std::ptrdiff_t>(first)));

      const std::string reply = notes.sampleReply.empty() ? "{}" : std::string(notes.sampleReply);
      const Outcome run = runViravi(words, {http::reply(200, "", reply)});
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      if (!notes.sampleReply.empty()) {
        EXPECT_EQ(run.sent.size(), 1u);
      }
    }
  }
}

// Checks the success path of each row from both ends: what the user sees, and the one request that
// went out.
TEST(LeafTable, EachLeafSendsItsRequestAndShowsTheReply) {
  for (const LeafCase& c : leafCases()) {
    SCOPED_TRACE(c.path);
    const Outcome run = runViravi(argsOf(c), {http::reply(200, "", c.reply)});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    // Has to be an ASSERT, because the next line reads the first element and would run past an
    // empty vector.
    ASSERT_EQ(run.sent.size(), 1u);
    const http::ScriptedHop::Sent& sent = run.sent[0];
    EXPECT_EQ(sent.request.method, c.method);
    EXPECT_EQ(sent.request.address, kNode + c.target);
    EXPECT_EQ(sent.body, c.body);
    // A GET has no body, so it must not announce a content type either.
    EXPECT_EQ(sent.contentType, c.method == http::Method::Post ? "application/json" : "");
  }
}

// A failed call must leave standard output empty, which also proves that the confirmation line is
// not printed before the reply is known. The count of one request shows that a failure is not
// retried, not even for a GET.
TEST(LeafTable, AFailedCallGivesOnlyTheFailureLine) {
  // The newline belongs to the body and is kept, so with the one that ends the error line,
  // standard error finishes with two.
  const std::string boom = "{\"error\":\"boom\"}\n";
  for (const LeafCase& c : leafCases()) {
    SCOPED_TRACE(c.path);
    const bool post = c.method == http::Method::Post;
    // Three ways to fail: a reply with an error status, a hop that breaks before any reply, and
    // one that breaks while the reply is read. The flag in HopFailure tells the last two apart.
    // The first of those names the method and full address, with different wording for POST and
    // GET; the reading failure names neither.
    const struct {
      http::HopResult reply;
      std::string err;
    } failures[] = {
        {http::reply(500, "", boom), c.failurePrefix + "API 错误 (HTTP 500): " + boom + "\n"},
        {http::HopFailure{false, "connection refused"},
         c.failurePrefix + (post ? "请求失败: Post \"" : "连接失败: Get \"") + kNode + c.target +
             "\": connection refused\n"},
        {http::HopFailure{true, "unexpected EOF"},
         c.failurePrefix + "读取响应失败: unexpected EOF\n"},
    };
    for (const auto& failure : failures) {
      const Outcome run = runViravi(argsOf(c), {failure.reply});
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, failure.err);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.sent.size(), 1u);
    }
  }
}

// The complaint goes to standard error and the help to standard output, with status 1. The help is
// compared with the leaf's own --help output, so rewording a help text needs no change here.
TEST(LeafTable, AMissingInputGivesItsLineAndTheHelpAndSendsNothing) {
  for (const LeafCase& c : leafCases()) {
    // Leaves without required inputs would run and send their request here, so they are passed
    // over.
    if (c.missing.empty()) continue;
    SCOPED_TRACE(c.path);
    Args helpArgs = wordsOf(c.path);
    helpArgs.push_back("--help");
    const Outcome help = runViravi(helpArgs);
    const Outcome run = runViravi(wordsOf(c.path));
    EXPECT_EQ(run.err, c.missing + "\n");
    EXPECT_EQ(run.out, help.out);
    // Without this check, two empty outputs would count as equal and the test would prove nothing.
    EXPECT_NE(run.out, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.sent.empty());
  }
}

// A non-empty option beats the positional argument for the same input. Positions do not shift when
// an option is given: with -p P A B the text is B, because A sits in the peer's place and is
// ignored. If too few words are given for that, as in --text hello P, the single word fills the
// input still open. An empty option counts as absent, so --id "" G1 joins G1.
TEST(LeafInputs, OptionsAndPositionalArgumentsFeedTheBody) {
  const std::pair<Args, std::string> cases[] = {
      {{"message", "send", "--text", "hello", "P"}, R"({"peer_id":"P","text":"hello"})"},
      {{"message", "send", "-p", "P", "A", "B"}, R"({"peer_id":"P","text":"B"})"},
      {{"message", "send", "-p", "P", "-t", "x", "A", "B"}, R"({"peer_id":"P","text":"x"})"},
      {{"group", "join", "--id", "", "G1"}, R"({"group_id":"G1"})"},
      {{"peer", "connect", "-a", "X", "Y"}, R"({"address":"X"})"},
      {{"mailbox", "deliver", "-m", "hello", "D1"}, R"({"receiver_did":"D1","text":"hello"})"},
      {{"a2a", "task-send", "-c", "hello", "D1"},
       R"({"receiver_did":"D1","role":"user","text":"hello"})"},
      {{"a2a", "match", "x", "-c", "a"}, R"({"capabilities":["a","x"]})"},
      {{"a2a", "match", "a,b"}, R"({"capabilities":["a,b"]})"},
      {{"a2a", "match", ""}, R"({"capabilities":[""]})"},
      {{"a2a", "match", "--caps", "x,\"y,z\"", "--caps", "w"},
       R"({"capabilities":["x","y,z","w"]})"},
      {{"a2a", "publish"}, "{}"},
      {{"a2a", "publish", "--name", "", "--description", "D", "extra"}, R"({"description":"D"})"},
      {{"a2a", "publish", "--caps", ""}, "{}"},
      {{"message", "send", "P\x01\"\\", "\u2028é\t"},
       R"({"peer_id":"P\u0001\"\\","text":"\u2028é\t"})"},
      {{"group", "join",
        "G\xff"
        "1"},
       R"({"group_id":"G\ufffd1"})"},
  };
  for (const auto& [args, body] : cases) {
    SCOPED_TRACE(args.back());
    // The reply's content does not matter here; it just has to let the run succeed.
    const Outcome run = runViravi(args, {http::reply(200, "", "{}")});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0].body, body);
  }
}

// The same precedence as for bodies, seen in the query: -i G1 wins over G2, while an empty --id=
// falls back to the argument. An option's value is percent-encoded too, so "T 1" is sent as T%201.
TEST(LeafInputs, TheQueryOfAGetTakesTheOptionOrTheArgument) {
  const std::pair<Args, std::string> cases[] = {
      {{"group", "info", "-i", "G1", "G2"}, "/api/v1/group/info?group_id=G1"},
      {{"group", "info", "--id=", "G2"}, "/api/v1/group/info?group_id=G2"},
      {{"a2a", "task-get", "--id", "T 1"}, "/api/v1/a2a/task/get?task_id=T%201"},
  };
  for (const auto& [args, target] : cases) {
    const Outcome run = runViravi(args, {http::reply(200, "", "{}")});
    ASSERT_EQ(run.sent.size(), 1u) << run.err;
    EXPECT_EQ(run.sent[0].request.address, kNode + target);
  }
}

// Inputs come in pairs around a limit: exactly 20 bytes pass whole, and 21 are cut to 20 plus
// three dots. The limit is 20 for message send, mailbox deliver and task-send, 16 for group and
// task IDs and 30 for dht resolve. A group name and a peer address are echoed whole, tried with
// 200 bytes.
TEST(LeafEcho, TheLineEchoesTheFirstInputCutAtTheRowsLimit) {
  const std::pair<Args, std::string> cases[] = {
      {{"message", "send", std::string(20, 'p'), "m"}, "📤 消息已发送到 " + std::string(20, 'p')},
      {{"message", "send", std::string(21, 'p'), "m"},
       "📤 消息已发送到 " + std::string(20, 'p') + "..."},
      {{"group", "join", std::string(16, 'g')}, "✅ 已加入群组: " + std::string(16, 'g')},
      {{"group", "leave", std::string(17, 'g')}, "✅ 已退出群组: " + std::string(16, 'g') + "..."},
      {{"group", "send", std::string(17, 'g'), "m"},
       "📤 群组消息已发送到: " + std::string(16, 'g') + "..."},
      {{"dht", "resolve", std::string(30, 'd')}, "🔍 DHT 解析结果: " + std::string(30, 'd')},
      {{"dht", "resolve", std::string(31, 'd')}, "🔍 DHT 解析结果: " + std::string(30, 'd') + "..."},
      {{"mailbox", "deliver", std::string(21, 'd'), "m"},
       "📬 消息已投递到: " + std::string(20, 'd') + "..."},
      {{"a2a", "task-send", std::string(21, 'd'), "m"},
       "📤 A2A 任务已发送到: " + std::string(20, 'd') + "..."},
      {{"a2a", "task-cancel", std::string(17, 't')},
       "❌ 任务已取消: " + std::string(16, 't') + "..."},
      {{"group", "create", std::string(200, 'n')}, "👥 群组已创建: " + std::string(200, 'n')},
      {{"peer", "connect", std::string(200, 'a')}, "🔗 已连接: " + std::string(200, 'a')},
      // The cut is in bytes, even inside a character.
      {{"group", "join", std::string(15, 'g') + "é"},
       "✅ 已加入群组: " + std::string(15, 'g') + "\xc3..."},
  };
  for (const auto& [args, line] : cases) {
    // A null reply prints as the single line null, which keeps the expected output down to the
    // echoed line.
    const Outcome run = runViravi(args, {http::reply(200, "", "null")});
    EXPECT_EQ(run.out, line + "\nnull\n") << args[1];
  }
}

TEST(NodeOption, NamesTheNodeOfEveryRequestAndLookUp) {
  const std::pair<Args, std::string> cases[] = {
      {{"-n", "node.test:1", "status"}, "http://node.test:1/api/v1/status"},
      {{"a2a", "card", "--node", "http://node.test:2/"}, "http://node.test:2//api/v1/a2a/card"},
      {{"--node=https://node.test", "group", "leave", "G1"},
       "https://node.test/api/v1/group/leave"},
      {{"__complete", "-n", "node.test:3", "group", "info", ""},
       "http://node.test:3/api/v1/group/list"},
  };
  for (const auto& [args, address] : cases) {
    const Outcome run = runViravi(args, {http::reply(200, "", "{}")});
    ASSERT_EQ(run.sent.size(), 1u) << run.err;
    EXPECT_EQ(run.sent[0].request.address, address);
  }
}

// One plain entry and three special ones: a name with control characters, an ID with a space and
// an entry without an ID. The last two must not be offered.
const std::string kGroups = R"([{"group_id":"grp-1","name":"alpha","members":2},)"
                            R"({"group_id":"grp-2","name":"beta\u001b]0;pwned\u0007 team"},)"
                            R"({"group_id":"has space","name":"dropped"},{"name":"no id"}])";
const std::string kPeers = R"({"count":2,"peers":["12D3KooWA","12D3KooWB"]})";
// An offer is the ID, a tab and the name. Each control character in a name turns into a space, so
// in the second entry the one that follows "pwned" and the real space after it show as two.
const std::string kGroupIds = "grp-1\talpha\ngrp-2\tbeta ]0;pwned  team\n:nofile\n";
// A run with nothing to offer still prints the closing line.
const std::string kNothing = ":nofile\n";

// The last word is the one being completed and the words before it decide what is looked up. It
// also filters the offers: grp-1 leaves just that group. When option and value share a word, as in
// --id=g, the offers repeat the --id= part, since they replace the whole word.
TEST(CompletionLookups, IdsComeFromTheNodeThroughTheHop) {
  const struct {
    Args words;
    std::string target;  ///< the look-up's request, "" for none
    std::string reply;
    std::string out;
  } cases[] = {
      {{"group", "info", ""}, "/api/v1/group/list", kGroups, kGroupIds},
      {{"group", "join", "--id", ""}, "/api/v1/group/list", kGroups, kGroupIds},
      {{"group", "leave", "-i", "grp-1"}, "/api/v1/group/list", kGroups, "grp-1\talpha\n:nofile\n"},
      {{"group", "send", "--id=g"},
       "/api/v1/group/list",
       kGroups,
       "--id=grp-1\talpha\n--id=grp-2\tbeta ]0;pwned  team\n:nofile\n"},
      {{"message", "send", ""}, "/api/v1/peers", kPeers, "12D3KooWA\n12D3KooWB\n:nofile\n"},
      {{"message", "send", "-p", "12D3KooWB"}, "/api/v1/peers", kPeers, "12D3KooWB\n:nofile\n"},
      // Where the input is given or the word is free text, nothing is looked up.
      {{"group", "send", "-g", "grp-1", ""}, "", kGroups, kNothing},
      {{"message", "send", "P", ""}, "", kPeers, kNothing},
      {{"group", "info", "-i", "grp-1", ""}, "", kGroups, kNothing},
      {{"group", "list", ""}, "", kGroups, kNothing},
      {{"group", "create", ""}, "", kGroups, kNothing},
      {{"gr"}, "", kGroups, "group\t群组管理\n:nofile\n"},
      {{"group", "info", "-"},
       "",
       kGroups,
       "--id\t群组 ID\n-i\t群组 ID\n--help\thelp for info\n-h\thelp for info\n"
       "--node\tWYR 节点 API 地址\n-n\tWYR 节点 API 地址\n:nofile\n"},
      {{"status", ""}, "", kGroups, kNothing},
  };
  for (const auto& c : cases) {
    Args args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    // The deadline is set somewhere inside the run, so its exact value is unknown. Taking the
    // clock on both sides bounds it: it must lie between one second after the first reading and
    // one second after the second.
    const auto before = http::Clock::now();
    // A reply is scripted even for rows that must not ask for one, so an unwanted request would be
    // answered and then caught by the check on sent.
    const Outcome run = runViravi(args, {http::reply(200, "", c.reply)});
    const auto after = http::Clock::now();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // With no request there is no first element to inspect, so the row ends here.
    if (c.target.empty()) {
      EXPECT_TRUE(run.sent.empty());
      continue;
    }
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0].request.method, http::Method::Get);
    EXPECT_EQ(run.sent[0].request.address, kNode + c.target);
    // Someone waits at a prompt: the look-up gives up after a second.
    EXPECT_GE(run.sent[0].request.deadline, before + std::chrono::seconds(1));
    EXPECT_LE(run.sent[0].request.deadline, after + std::chrono::seconds(1));
  }
  // This variant drops the tab and the name but keeps the same IDs and the closing line.
  EXPECT_EQ(
      runViravi({"__completeNoDesc", "group", "info", ""}, {http::reply(200, "", kGroups)}).out,
      "grp-1\ngrp-2\n:nofile\n");
}

// Whatever goes wrong with the look-up, the run prints the bare closing line and ends with status
// 0. An error message would land in the middle of the command line being typed.
TEST(CompletionLookups, ANodeThatCannotHelpOffersNothingSilently) {
  // An error status, a body that is not JSON, JSON of the wrong shape (an object where the group
  // list is an array), and a hop that fails before or during the reply.
  const http::HopResult replies[] = {
      http::reply(500, "", R"({"error":"down"})"), http::reply(200, "", "not json"),
      http::reply(200, "", R"({"groups":[]})"),    http::HopFailure{false, "connection refused"},
      http::HopFailure{true, "unexpected EOF"},
  };
  for (const http::HopResult& reply : replies) {
    const Outcome run = runViravi({"__complete", "group", "join", ""}, {reply});
    EXPECT_EQ(run.out, kNothing);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  // An address with a space in it cannot be used, so the look-up stops before any request is made.
  const Outcome unparsable =
      runViravi({"__complete", "-n", "http://bad host", "group", "info", ""});
  EXPECT_EQ(unparsable.out, kNothing);
  EXPECT_TRUE(unparsable.sent.empty());
}

// The program's own texts, against the tree it runs.

const std::string kNodeLine =
    "  -n, --node string   WYR 节点 API 地址 (default \"http://127.0.0.1:4002\")\n";

// The commands are listed alphabetically here, unlike the order they have in the tree, and include
// the built-in help and completion. Leaving out the help option removes one line and changes
// nothing else.
std::string rootUsage(cli::HelpOption help = cli::HelpOption::Included) {
  return "Usage:\n"
         "  viravi [command]\n"
         "\n"
         "Available Commands:\n"
         "  a2a         Agent-to-Agent 通信\n"
         "  ack         消息确认 (ACK) 管理\n"
         "  completion  Generate the autocompletion script for the specified shell\n"
         "  dht         DHT 操作\n"
         "  group       群组管理\n"
         "  help        Help about any command\n"
         "  identity    身份管理\n"
         "  mailbox     邮箱操作\n"
         "  message     消息操作\n"
         "  peer        节点管理\n"
         "  status      查看节点状态\n"
         "  topic       Gossipsub 主题管理\n"
         "\n"
         "Flags:\n" +
         std::string(help == cli::HelpOption::Included ? "  -h, --help          help for viravi\n"
                                                       : "") +
         kNodeLine +
         "\n"
         "Use \"viravi [command] --help\" for more information about a command.\n";
}

// A call without a command is not an error: the bare program, the help forms and a lone -n A all
// print the same text to standard output and end with status 0.
TEST(CommandTreeTexts, RootHelpMatchesItsFixedText) {
  const std::string expected = "控制和管理 WYR 节点 — 去中心化通信网络管理工具\n\n" + rootUsage();
  for (const Args& args : {Args{}, Args{"-h"}, Args{"--help"}, Args{"help"}, Args{"-n", "A"}}) {
    const Outcome run = runViravi(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
  }
}

// The complaint and the usage both go to standard error, yet the status stays 0, unlike for an
// unknown command.
TEST(CommandTreeTexts, UnknownHelpTopicShowsTheRootUsageWithoutItsHelpOption) {
  const Outcome run = runViravi({"help", "nosuch"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unknown help topic [`nosuch`]\n" + rootUsage(cli::HelpOption::Omitted));
}

// A name is suggested when it starts with the typed text, ignoring case, or is spelled much like
// it. So "st" gives status by prefix and dht, which is two edits away, in tree order. The built-in
// help is not suggested, although "hlp" is one letter short of it.
TEST(CommandTreeTexts, UnknownCommandsAndTheirSuggestions) {
  const std::pair<std::string, std::string> cases[] = {
      {"nosuch", ""},
      {"grop", "\tgroup\n"},
      {"st", "\tstatus\n\tdht\n"},
      {"STATUS", "\tstatus\n"},
      {"a", "\ta2a\n\tack\n"},
      {"PEE", "\tpeer\n"},
      {"topics", "\ttopic\n"},
      {"hlp", ""},
      {"x", ""},
  };
  for (const auto& [typed, names] : cases) {
    // Without suggestions the whole "Did you mean this?" block is absent, not just its names.
    const std::string error = "unknown command \"" + typed + "\" for \"viravi\"" +
                              (names.empty() ? "" : "\n\nDid you mean this?\n" + names);
    const Outcome run = runViravi({typed});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The message appears twice on standard error: first behind "Error: " with the hint to run
    // --help, then on its own as the last line.
    EXPECT_EQ(run.err, "Error: " + error + "\nRun 'viravi --help' for usage.\n" + error + "\n");
  }
}

// The usage shown belongs to the deepest command reached before the error: status for its unknown
// flag, the root for a bare --node, and group info for a surplus argument. As with unknown
// commands, the message is repeated at the end.
TEST(CommandTreeTexts, ParseErrorsCarryTheUsageOfTheCommandReached) {
  const Outcome unknownFlag = runViravi({"status", "--bogus"});
  EXPECT_EQ(unknownFlag.status, 1);
  EXPECT_EQ(unknownFlag.err,
            "Error: unknown flag: --bogus\n"
            "Usage:\n"
            "  viravi status [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for status\n"
            "\n"
            "Global Flags:\n" +
                kNodeLine +
                "\n"
                "unknown flag: --bogus\n");
  const Outcome noNode = runViravi({"--node"});
  EXPECT_EQ(noNode.err, "Error: flag needs an argument: --node\n" + rootUsage() +
                            "\n"
                            "flag needs an argument: --node\n");
  // One positional argument is the most group info takes, whereas status accepts extra words and
  // ignores them.
  const Outcome tooMany = runViravi({"group", "info", "A", "B"});
  EXPECT_EQ(tooMany.err,
            "Error: accepts between 0 and 1 arg(s), received 2\n"
            "Usage:\n"
            "  viravi group info <group_id> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help        help for info\n"
            "  -i, --id string   群组 ID\n"
            "\n"
            "Global Flags:\n" +
                kNodeLine +
                "\n"
                "accepts between 0 and 1 arg(s), received 2\n");
  // The count is checked before the handler runs, so a surplus argument never reaches the node.
  EXPECT_TRUE(tooMany.sent.empty());
}

TEST(CommandTreeTexts, TheBuiltInCommandsFollowTheProgramsOwn) {
  const auto root = buildCommandTree({});
  completeTree(cli::Program{.root = *root}, {});
  std::vector<std::string> names;
  for (const auto& child : root->children()) names.emplace_back(child->name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"status", "identity", "peer", "message", "group", "dht",
                                      "mailbox", "a2a", "topic", "ack", "help", "completion"}));
}

}  // namespace
}  // namespace viravi::commands
