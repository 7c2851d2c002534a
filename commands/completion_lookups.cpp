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

std::vector<cli::Candidate> groupIds(const nodeapi::NodeClient& client) {
  const nodeapi::ApiResult reply = client.get("group/list", {}, kLookupLimits);
  if (!reply.ok()) return {};
  std::vector<cli::Candidate> ids;
  nodeapi::GroupList(reply.body).forEach([&ids](const nodeapi::GroupSummary& group) {
    ids.push_back({decoded(group.groupId), decoded(group.name)});
  });
  return ids;
}

std::vector<cli::Candidate> peerIds(const nodeapi::NodeClient& client) {
  const nodeapi::ApiResult reply = client.get("peers", {}, kLookupLimits);
  if (!reply.ok()) return {};
  std::vector<cli::Candidate> ids;
  forEachText(reply.body, nodeapi::readPeersReply(reply.body).peers,
              [&ids](nodeapi::ReplyText peer) {
                // A peer comes with no name, so its description stays empty.
                ids.push_back({decoded(peer), {}});
              });
  return ids;
}

}  // namespace

std::vector<cli::Candidate> lookUp(Lookup what, const nodeapi::NodeClient& client) {
  // A look-up that cannot be made offers nothing, silently: a reply too
  // large to hold in memory included.
  try {
    switch (what) {
      case Lookup::GroupIds:
        return groupIds(client);
      case Lookup::PeerIds:
        return peerIds(client);
      case Lookup::None:
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  // Reached for Lookup::None and after memory ran out.
  return {};
}

void completeFirstInput(cli::Command& leaf, Lookup what, const SharedClientFactory& makeClient) {
  if (what == Lookup::None || leaf.localOptions().empty()) return;
  cli::Option& first = leaf.localOptions().front();
  first.completeValue = [what, makeClient](const cli::Values& parsed) {
    return lookUp(what, (*makeClient)(parsed));
  };
  // The option's name is a text the leaf's command holds, which outlives its completer.
  leaf.completeArguments = [what, makeClient, name = first.name](
                               const cli::Values& parsed,
                               const std::vector<std::string>& positional) {
    if (!positional.empty() || parsed.given(name)) return std::vector<cli::Candidate>{};
    return lookUp(what, (*makeClient)(parsed));
  };
}

}  // namespace viravi::commands
