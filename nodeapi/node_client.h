// The node API client: the only code in viravi that talks to the network.
// libcurl stays behind this interface; nothing else sees a curl type.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace viravi::nodeapi {

/// Outcome of one call: the reply body and, on failure, the error text.
/// A non-200 reply carries both the body and the error.
struct ApiResult {
  std::string body;
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
};

/// Bounds of one call. A GET has no deadline in the protocol; we still stop
/// waiting after `getDeadline` so a silent node cannot hang a shell forever.
struct CallLimits {
  std::chrono::milliseconds getDeadline{std::chrono::minutes(5)};
  std::chrono::milliseconds postDeadline{std::chrono::seconds(30)};
};

/// One GET of `path` (which begins "/api/v1/", possibly with a query).
ApiResult apiGet(const std::string& nodeAddr, const std::string& path,
                 const CallLimits& limits = {});

/// One POST of `path` with `payload` as a compact JSON body.
ApiResult apiPost(const std::string& nodeAddr, const std::string& path,
                  const json::Payload& payload, const CallLimits& limits = {});

/// The path of an operation: "/api/v1/" followed by it.
std::string apiPath(std::string_view operation);

}  // namespace viravi::nodeapi
