// The pieces apiGet and apiPost are made of, for node_client.cpp and the
// tests that run them over a scripted hop: the HTTP request of an operation,
// and the node's result of the call's outcome.
#pragma once

#include <string>
#include <string_view>

#include "http/call.h"
#include "nodeapi/node_client.h"

namespace viravi::nodeapi {

/// The GET of `operation`: "/api/v1/" and the operation's path under the
/// node address, the query pairs, the GET deadline from now.
http::Request getRequest(const std::string& node, std::string_view operation, const Query& query,
                         const CallLimits& limits);

/// The POST of `operation` with `payload` encoded as its JSON body; the
/// deadline starts before the encoding, so it bounds every later step.
http::Request postRequest(const std::string& node, std::string_view operation,
                          const Payload& payload, const CallLimits& limits);

/// The node's result of a call made with `method`: the body of a 200 reply;
/// any other status, or a failed step, as the message the node's commands
/// print.
ApiResult resultOf(http::Method method, http::Outcome outcome);

}  // namespace viravi::nodeapi
