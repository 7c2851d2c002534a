#include "commands/completion_lookups.h"

#include <chrono>
#include <new>

#include "nodeapi/node_client.h"
#include "nodeapi/records.h"

namespace viravi::commands {
namespace {

/// Completion runs while someone waits at a prompt after pressing TAB.
constexpr nodeapi::CallLimits kLookupLimits{.getDeadline = std::chrono::seconds(1),
                                            .postDeadline = std::chrono::seconds(1)};

std::vector<cli::Candidate> groupIds(const std::string& node) {
  const nodeapi::ApiResult reply = nodeapi::apiGet(node, "group/list", {}, kLookupLimits);
  if (!reply.ok()) return {};
  std::vector<cli::Candidate> ids;
  nodeapi::GroupList(reply.body).forEach([&ids](const nodeapi::GroupSummary& group) {
    ids.push_back({decoded(group.groupId), decoded(group.name)});
  });
  return ids;
}

std::vector<cli::Candidate> peerIds(const std::string& node) {
  const nodeapi::ApiResult reply = nodeapi::apiGet(node, "peers", {}, kLookupLimits);
  if (!reply.ok()) return {};
  std::vector<cli::Candidate> ids;
  forEachText(reply.body, nodeapi::readPeersReply(reply.body).peers,
              [&ids](nodeapi::ReplyText peer) {
                ids.push_back({decoded(peer), {}});
              });
  return ids;
}

}  // namespace

std::vector<cli::Candidate> lookUp(Lookup what, const cli::Command& cmd) {
  // A look-up that cannot be made offers nothing, silently: a reply too
  // large to hold in memory included.
  try {
    switch (what) {
      case Lookup::GroupIds:
        return groupIds(cmd.text("node"));
      case Lookup::PeerIds:
        return peerIds(cmd.text("node"));
      case Lookup::None:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return {};
}

void completeFirstInput(cli::Command& leaf, Lookup what) {
  if (what == Lookup::None || leaf.localOptions().empty()) return;
  leaf.localOptions().front().completeValue = [what](const cli::Command& cmd) {
    return lookUp(what, cmd);
  };
  leaf.completeArguments = [what](const cli::Command& cmd,
                                  const std::vector<std::string>& positional) {
    if (!positional.empty() || cmd.localOptions().front().given)
      return std::vector<cli::Candidate>{};
    return lookUp(what, cmd);
  };
}

}  // namespace viravi::commands
