// The node's HTTP API as the commands see it: an operation's name, its query
// or JSON body, and one error text naming the step that failed. How a call
// travels (address, proxy, redirects, TLS, deadlines) is the HTTP layer's;
// which hop carries it and which environment names its proxies and trusted
// roots is chosen once, by whoever builds the client.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/hop.h"
#include "http/proxy_selection.h"
#include "nodeapi/payload.h"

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
/// A reply body beyond `maxReplyBody` bytes (as sent, or decoded from gzip)
/// fails the read; without it, beyond the HTTP layer's own limit.
struct CallLimits {
  std::chrono::milliseconds getDeadline{std::chrono::minutes(5)};
  std::chrono::milliseconds postDeadline{std::chrono::seconds(30)};
  std::optional<std::size_t> maxReplyBody = std::nullopt;
};

/// Query pairs of a GET, in the order they are sent; neither keys nor values
/// are escaped by the caller.
using Query = std::vector<std::pair<std::string, std::string>>;

/// One node, reached at the address its user gave, through one hop. Each
/// call is one request under "/api/v1/"; the client prints nothing.
class NodeClient {
 public:
  /// `node` is the address as given (--node), used as the HTTP layer forms
  /// it; every hop of every call goes through `hop`, which must outlive the
  /// client; proxies and trusted roots are read through `environment`.
  NodeClient(std::string node, http::Hop& hop, http::EnvLookup environment);

  /// One GET of the operation (e.g. "group/info") with `query`.
  ApiResult get(std::string_view operation, const Query& query = {},
                const CallLimits& limits = {}) const;

  /// One POST of the operation with `payload` as its compact JSON body.
  ApiResult post(std::string_view operation, const Payload& payload,
                 const CallLimits& limits = {}) const;

 private:
  /// A POST of `*payload` when it is given, otherwise a GET with `query`.
  ApiResult call(std::string_view operation, const Query& query, const Payload* payload,
                 const CallLimits& limits) const;

  std::string node_;
  http::Hop* hop_;
  http::EnvLookup environment_;
};

}  // namespace viravi::nodeapi
