#include "nodeapi/node_client.h"

#include <string>
#include <utility>
#include <variant>

#include "http/call.h"
#include "nodeapi/node_call.h"

namespace viravi::nodeapi {
namespace {

/// "/api/v1/" and the operation, one path segment per "/"-separated part.
std::vector<std::string> operationPath(std::string_view operation) {
  std::vector<std::string> path{"api", "v1"};
  for (std::size_t start = 0;;) {
    const std::size_t slash = operation.find('/', start);
    path.emplace_back(operation.substr(start, slash - start));
    if (slash == std::string_view::npos) return path;
    start = slash + 1;
  }
}

/// The fixed text in front of a failed step's cause.
const char* stepMessage(http::Method method, http::Step step) {
  const bool get = method == http::Method::Get;
  switch (step) {
    case http::Step::Build:
      return get ? "连接失败: " : "创建请求失败: ";
    case http::Step::Exchange:
      return get ? "连接失败: " : "请求失败: ";
    case http::Step::Read:
      break;
  }
  return "读取响应失败: ";
}

}  // namespace

http::Request getRequest(const std::string& node, std::string_view operation, const Query& query,
                         const CallLimits& limits) {
  http::Request request;
  request.deadline = http::Clock::now() + limits.getDeadline;
  if (limits.maxReplyBody) request.maxBody = *limits.maxReplyBody;
  request.node = node;
  request.method = http::Method::Get;
  request.path = operationPath(operation);
  request.query = query;
  return request;
}

http::Request postRequest(const std::string& node, std::string_view operation,
                          const Payload& payload, const CallLimits& limits) {
  http::Request request;
  request.deadline = http::Clock::now() + limits.postDeadline;
  if (limits.maxReplyBody) request.maxBody = *limits.maxReplyBody;
  request.node = node;
  request.method = http::Method::Post;
  request.path = operationPath(operation);
  request.body = encodePayload(payload);
  request.contentType = "application/json";
  return request;
}

ApiResult resultOf(http::Method method, http::Outcome outcome) {
  if (auto* failure = std::get_if<http::Failure>(&outcome)) {
    return ApiResult{{}, stepMessage(method, failure->step) + std::move(failure->cause)};
  }
  auto& response = std::get<http::Response>(outcome);
  if (response.status == 200) return ApiResult{std::move(response.body), std::nullopt};
  std::string message = "API 错误 (HTTP " + std::to_string(response.status) + "): " + response.body;
  return ApiResult{std::move(response.body), std::move(message)};
}

ApiResult apiGet(const std::string& node, std::string_view operation, const Query& query,
                 const CallLimits& limits) {
  return resultOf(http::Method::Get, http::perform(getRequest(node, operation, query, limits)));
}

ApiResult apiPost(const std::string& node, std::string_view operation, const Payload& payload,
                  const CallLimits& limits) {
  return resultOf(http::Method::Post, http::perform(postRequest(node, operation, payload, limits)));
}

}  // namespace viravi::nodeapi
