// A hop that sends nothing: it answers from a script and keeps what it was
// asked, so tests run whole calls without a socket.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "http/hop.h"

namespace viravi::http {

class ScriptedHop final : public Hop {
 public:
  /// One request as it was asked for, its body and content type copied.
  struct Sent {
    HopRequest request;
    std::string body;
    std::string contentType;
  };

  explicit ScriptedHop(std::vector<HopResult> script) : script_(std::move(script)) {}

  /// The next scripted answer; past the script's end, a failure that says so.
  HopResult send(const HopRequest& request) override {
    Sent& sent = sent_.emplace_back(
        Sent{request, std::string(request.body), std::string(request.contentType)});
    sent.request.body = sent.body;
    sent.request.contentType = sent.contentType;
    if (next_ == script_.size()) return HopFailure{false, "no more scripted replies"};
    return script_[next_++];
  }

  /// Every request sent, in order.
  const std::vector<Sent>& sent() const { return sent_; }

 private:
  std::vector<HopResult> script_;
  std::size_t next_ = 0;
  std::vector<Sent> sent_;
};

/// A reply with `status`, a Location when `location` is not empty, and `body`.
inline HopResult reply(long status, std::string location = {}, std::string body = {}) {
  HopResponse response{status, std::nullopt, std::move(body)};
  if (!location.empty()) response.location = std::move(location);
  return response;
}

}  // namespace viravi::http
