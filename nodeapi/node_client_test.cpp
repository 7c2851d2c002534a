// The node client over a scripted hop: the request each operation makes, the
// deadline of each method, and the message each failed step gets. No socket
// is opened.
#include "nodeapi/node_client.h"

#include <gtest/gtest.h>

#include <string>

#include "http/scripted_hop.h"

namespace viravi::nodeapi {
namespace {

using http::HopFailure;
using http::reply;

const http::EnvLookup kNoEnvironment = [](const char*) -> std::optional<std::string> {
  return std::nullopt;
};

TEST(NodeClient, OperationBecomesItsPathQueryAndBody) {
  http::ScriptedHop hop({reply(200), reply(200), reply(200)});
  NodeClient("127.0.0.1:4002", hop, kNoEnvironment).get("status");
  NodeClient("http://127.0.0.1:4002", hop, kNoEnvironment)
      .get("group/info", {{"group_id", "G 1/é"}});
  NodeClient("127.0.0.1:4002", hop, kNoEnvironment)
      .post("a2a/task/send",
            {{"text", "hi <all>"}, {"role", "user"}, {"receiver_did", "did:wyr:1"}});
  ASSERT_EQ(hop.sent().size(), 3u);
  EXPECT_EQ(hop.sent()[0].request.address, "http://127.0.0.1:4002/api/v1/status");
  EXPECT_EQ(hop.sent()[0].request.method, http::Method::Get);
  EXPECT_EQ(hop.sent()[0].body, "");
  EXPECT_EQ(hop.sent()[0].contentType, "");
  EXPECT_EQ(hop.sent()[1].request.address,
            "http://127.0.0.1:4002/api/v1/group/info?group_id=G%201%2F%C3%A9");
  EXPECT_EQ(hop.sent()[2].request.address, "http://127.0.0.1:4002/api/v1/a2a/task/send");
  EXPECT_EQ(hop.sent()[2].request.method, http::Method::Post);
  EXPECT_EQ(hop.sent()[2].contentType, "application/json");
  EXPECT_EQ(hop.sent()[2].body,
            R"({"receiver_did":"did:wyr:1","role":"user","text":"hi \u003call\u003e"})");
}

TEST(NodeClient, ProxiesAndTrustComeFromTheClientsEnvironment) {
  const http::EnvLookup environment = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HTTP_PROXY") return "proxy.test:3128";
    if (std::string_view(name) == "SSL_CERT_FILE") return "/etc/roots.pem";
    return std::nullopt;
  };
  http::ScriptedHop hop({reply(200)});
  NodeClient("node.test:4002", hop, environment).get("status");
  ASSERT_EQ(hop.sent().size(), 1u);
  EXPECT_EQ(hop.sent()[0].request.proxy, "http://proxy.test:3128");
  EXPECT_EQ(hop.sent()[0].request.caFile, "/etc/roots.pem");
}

TEST(NodeClient, DeadlineOfEachMethodStartsWithTheCall) {
  const CallLimits given{std::chrono::seconds(7), std::chrono::seconds(3)};
  const struct {
    const char* name;
    bool post;
    CallLimits limits;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"get, default", false, {}, std::chrono::minutes(5)},
      {"post, default", true, {}, std::chrono::seconds(30)},
      {"get, given", false, given, std::chrono::seconds(7)},
      {"post, given", true, given, std::chrono::seconds(3)},
  };
  for (const auto& c : cases) {
    http::ScriptedHop hop({reply(200)});
    const NodeClient client("n:1", hop, kNoEnvironment);
    const auto before = http::Clock::now();
    if (c.post) {
      client.post("group/join", {}, c.limits);
    } else {
      client.get("status", {}, c.limits);
    }
    const auto after = http::Clock::now();
    ASSERT_EQ(hop.sent().size(), 1u) << c.name;
    EXPECT_GE(hop.sent()[0].request.deadline, before + c.expected) << c.name;
    EXPECT_LE(hop.sent()[0].request.deadline, after + c.expected) << c.name;
  }
}

TEST(NodeClient, ReplyBodyLimitIsHandedToTheHop) {
  http::ScriptedHop hop({reply(200), reply(200)});
  const NodeClient client("n:1", hop, kNoEnvironment);
  client.get("status", {}, CallLimits{.maxReplyBody = 108});
  client.post("group/join", {});
  ASSERT_EQ(hop.sent().size(), 2u);
  EXPECT_EQ(hop.sent()[0].request.maxBody, 108u);
  EXPECT_EQ(hop.sent()[1].request.maxBody, http::kMaxReplyBody);
}

TEST(NodeClient, MessageOfEachStepMatchesItsFixedText) {
  const struct {
    const char* name;
    bool post;
    std::string node;
    http::HopResult reply;
    std::string error;  ///< "" for success
    std::string body;
  } cases[] = {
      {"get, address does not parse", false, "n:x", reply(200),
       "连接失败: parse \"http://n:x/api/v1/status\": invalid port \":x\" after host", ""},
      {"post, address does not parse", true, "n:x", reply(200),
       "创建请求失败: parse \"http://n:x/api/v1/group/join\": invalid port \":x\" after host", ""},
      {"get, exchange", false, "n:1", HopFailure{false, "EOF"},
       "连接失败: Get \"http://n:1/api/v1/status\": EOF", ""},
      {"post, exchange", true, "n:1", HopFailure{false, "EOF"},
       "请求失败: Post \"http://n:1/api/v1/group/join\": EOF", ""},
      {"get, read", false, "n:1", HopFailure{true, "unexpected EOF"},
       "读取响应失败: unexpected EOF", ""},
      {"post, read", true, "n:1", HopFailure{true, "unexpected EOF"},
       "读取响应失败: unexpected EOF", ""},
      {"404 with an empty body", false, "n:1", reply(404), "API 错误 (HTTP 404): ", ""},
      {"201 is a failure, body kept whole", true, "n:1", reply(201, "", "{\"ok\":true}\n"),
       "API 错误 (HTTP 201): {\"ok\":true}\n", "{\"ok\":true}\n"},
      {"a redirect without Location", false, "n:1", reply(302, "", "x"), "API 错误 (HTTP 302): x",
       "x"},
      {"200", true, "n:1", reply(200, "", "{}"), "", "{}"},
  };
  for (const auto& c : cases) {
    http::ScriptedHop hop({c.reply});
    const NodeClient client(c.node, hop, kNoEnvironment);
    const ApiResult result = c.post ? client.post("group/join", {}) : client.get("status");
    EXPECT_EQ(result.error.value_or(""), c.error) << c.name;
    EXPECT_EQ(result.ok(), c.error.empty()) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
  }
}

}  // namespace
}  // namespace viravi::nodeapi
