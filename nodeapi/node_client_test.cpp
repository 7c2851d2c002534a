// The node's side of a call, run over a scripted hop: the request each
// operation makes, and the message each failed step gets. No socket is opened.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/scripted_hop.h"
#include "nodeapi/node_call.h"

namespace viravi::nodeapi {
namespace {

using http::HopFailure;
using http::reply;

const http::EnvLookup kNoEnvironment = [](const char*) -> std::optional<std::string> {
  return std::nullopt;
};

/// A call made as apiGet and apiPost make it, each hop through `hop`.
ApiResult call(http::Method method, const http::Request& request, http::Hop& hop) {
  return resultOf(method, http::perform(request, hop, kNoEnvironment));
}

TEST(NodeApi, OperationBecomesItsPathQueryAndBody) {
  http::ScriptedHop hop({reply(200), reply(200), reply(200)});
  call(http::Method::Get, getRequest("127.0.0.1:4002", "status", {}, {}), hop);
  call(http::Method::Get,
       getRequest("http://127.0.0.1:4002", "group/info", {{"group_id", "G 1/é"}}, {}), hop);
  call(http::Method::Post,
       postRequest("127.0.0.1:4002", "a2a/task/send",
                   {{"text", "hi <all>"}, {"role", "user"}, {"receiver_did", "did:wyr:1"}}, {}),
       hop);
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

TEST(NodeApi, DeadlineOfEachMethodStartsWithTheCall) {
  const CallLimits limits{std::chrono::seconds(7), std::chrono::seconds(3)};
  const struct {
    const char* name;
    http::Request (*make)(const CallLimits&);
    std::chrono::milliseconds expected;
  } cases[] = {
      {"get, default", [](const CallLimits&) { return getRequest("n", "status", {}, {}); },
       std::chrono::minutes(5)},
      {"post, default", [](const CallLimits&) { return postRequest("n", "group/join", {}, {}); },
       std::chrono::seconds(30)},
      {"get, given", [](const CallLimits& l) { return getRequest("n", "status", {}, l); },
       std::chrono::seconds(7)},
      {"post, given", [](const CallLimits& l) { return postRequest("n", "group/join", {}, l); },
       std::chrono::seconds(3)},
  };
  for (const auto& c : cases) {
    const auto before = http::Clock::now();
    const http::Request request = c.make(limits);
    const auto after = http::Clock::now();
    EXPECT_GE(request.deadline, before + c.expected) << c.name;
    EXPECT_LE(request.deadline, after + c.expected) << c.name;
  }
}

TEST(NodeApi, MessageOfEachStepMatchesItsFixedText) {
  const struct {
    const char* name;
    http::Method method;
    std::string node;
    http::HopResult reply;
    std::string error;  ///< "" for success
    std::string body;
  } cases[] = {
      {"get, address does not parse", http::Method::Get, "n:x", reply(200),
       "连接失败: parse \"http://n:x/api/v1/status\": invalid port \":x\" after host", ""},
      {"post, address does not parse", http::Method::Post, "n:x", reply(200),
       "创建请求失败: parse \"http://n:x/api/v1/group/join\": invalid port \":x\" after host", ""},
      {"get, exchange", http::Method::Get, "n:1", HopFailure{false, "EOF"},
       "连接失败: Get \"http://n:1/api/v1/status\": EOF", ""},
      {"post, exchange", http::Method::Post, "n:1", HopFailure{false, "EOF"},
       "请求失败: Post \"http://n:1/api/v1/group/join\": EOF", ""},
      {"get, read", http::Method::Get, "n:1", HopFailure{true, "unexpected EOF"},
       "读取响应失败: unexpected EOF", ""},
      {"post, read", http::Method::Post, "n:1", HopFailure{true, "unexpected EOF"},
       "读取响应失败: unexpected EOF", ""},
      {"404 with an empty body", http::Method::Get, "n:1", reply(404), "API 错误 (HTTP 404): ", ""},
      {"201 is a failure, body kept whole", http::Method::Post, "n:1",
       reply(201, "", "{\"ok\":true}\n"), "API 错误 (HTTP 201): {\"ok\":true}\n",
       "{\"ok\":true}\n"},
      {"a redirect without Location", http::Method::Get, "n:1", reply(302, "", "x"),
       "API 错误 (HTTP 302): x", "x"},
      {"200", http::Method::Post, "n:1", reply(200, "", "{}"), "", "{}"},
  };
  for (const auto& c : cases) {
    http::ScriptedHop hop({c.reply});
    const http::Request request = c.method == http::Method::Get
                                      ? getRequest(c.node, "status", {}, {})
                                      : postRequest(c.node, "group/join", {}, {});
    const ApiResult result = call(c.method, request, hop);
    EXPECT_EQ(result.error.value_or(""), c.error) << c.name;
    EXPECT_EQ(result.ok(), c.error.empty()) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
  }
}

}  // namespace
}  // namespace viravi::nodeapi
