// One whole HTTP call: the address formed from the node address as given,
// checked before anything touches the network, then sent hop by hop with
// redirects followed (at most 10 requests), each hop with its own proxy,
// credentials and trusted roots, all under one deadline. What comes back is
// the final reply or the step that failed with its cause text.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "http/hop.h"
#include "http/proxy_selection.h"

namespace viravi::http {

/// One call as its caller describes it; nothing in it is escaped yet.
struct Request {
  /// The base address as the user wrote it: "http://" goes in front unless it
  /// begins with exactly "http://" or "https://"; nothing else changes.
  std::string node;
  Method method = Method::Get;
  /// Path segments, each percent-encoded as one segment and put after the
  /// base address with a "/" before each.
  std::vector<std::string> path;
  /// Query pairs, each key and value percent-encoded, joined by "=" and "&"
  /// after a "?"; no "?" without pairs.
  std::vector<std::pair<std::string, std::string>> query;
  std::string body;         ///< POST only
  std::string contentType;  ///< POST only: the Content-Type of `body`, or empty for none
  /// Bounds every hop, reading the last reply's body included.
  Clock::time_point deadline;
  /// Most bytes a reply body may have, as sent and as decoded from gzip;
  /// beyond it the read fails.
  std::size_t maxBody = kMaxReplyBody;
};

/// The final reply, whatever its status.
struct Response {
  long status = 0;
  std::string body;
};

/// The step of a call that failed.
enum class Step {
  Build,     ///< the address does not parse: nothing was sent
  Exchange,  ///< connect, TLS, send, wait for the head, redirects, the deadline meanwhile
  Read,      ///< reading or decompressing the final reply's body, the deadline meanwhile
};

/// A failed call. The cause of Build reads `parse "<address>": <reason>`, that
/// of Exchange `Get "<address>": <reason>` (or `Post`, after the call's own
/// method), with the address quoted and its password hidden; that of Read is
/// the reason alone.
struct Failure {
  Step step = Step::Build;
  std::string cause;
};

using Outcome = std::variant<Response, Failure>;

/// Performs `request`, each hop through `hop` (the libcurl engine of
/// curl_hop.h in the program), proxies and trusted roots taken from `env`.
Outcome perform(const Request& request, Hop& hop, const EnvLookup& env);

}  // namespace viravi::http
