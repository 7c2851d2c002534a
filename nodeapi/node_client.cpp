#include "nodeapi/node_client.h"

#include <string>
#include <utility>
#include <variant>

#include "http/call.h"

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

/// The body of a 200 reply; any other status, or a failed step, as the
/// message the node's commands print.
ApiResult resultOf(http::Method method, http::Outcome outcome) {
  if (auto* failure = std::get_if<http::Failure>(&outcome)) {
    return ApiResult{{}, stepMessage(method, failure->step) + std::move(failure->cause)};
  }
  auto& response = std::get<http::Response>(outcome);
  if (response.status == 200) return ApiResult{std::move(response.body), std::nullopt};
  std::string message = "API 错误 (HTTP " + std::to_string(response.status) + "): " + response.body;
  return ApiResult{std::move(response.body), std::move(message)};
}

}  // namespace

NodeClient::NodeClient(std::string node, http::Hop& hop, http::EnvLookup environment)
    : node_(std::move(node)), hop_(&hop), environment_(std::move(environment)) {}

ApiResult NodeClient::get(std::string_view operation, const Query& query,
                          const CallLimits& limits) const {
  return call(operation, query, nullptr, limits);
}

ApiResult NodeClient::post(std::string_view operation, const Payload& payload,
                           const CallLimits& limits) const {
  return call(operation, {}, &payload, limits);
}

ApiResult NodeClient::call(std::string_view operation, const Query& query, const Payload* payload,
                           const CallLimits& limits) const {
  const http::Method method = payload ? http::Method::Post : http::Method::Get;
  http::Request request;
  // The deadline starts before the body is encoded, so it bounds every later step.
  request.deadline = http::Clock::now() + (payload ? limits.postDeadline : limits.getDeadline);
  if (limits.maxReplyBody) request.maxBody = *limits.maxReplyBody;
  request.node = node_;
  request.method = method;
  request.path = operationPath(operation);
  request.query = query;
  if (payload) {
    request.body = encodePayload(*payload);
    request.contentType = "application/json";
  }
  return resultOf(method, http::perform(request, *hop_, environment_));
}

}  // namespace viravi::nodeapi
