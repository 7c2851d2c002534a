// Completion candidates that only the node knows: the IDs of its groups and
// of its connected peers, offered while a command line is being typed.
#pragma once

#include <vector>

#include "cli/command.h"
#include "commands/context.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {

enum class Lookup { None, GroupIds, PeerIds };

/// The IDs the node behind `client` knows, the group name describing each
/// group ID. The look-up gives up after about a second, and any failure (an
/// unreachable node, a bad reply) yields no candidates and no message: a
/// shell shows whatever completion prints.
std::vector<cli::Candidate> lookUp(Lookup what, const nodeapi::NodeClient& client);

/// Offers the look-up's IDs for the leaf's first input: the value of its
/// first option, and the first positional argument while that option is not
/// given. The client is the one the line being completed names.
void completeFirstInput(cli::Command& leaf, Lookup what, const SharedClientFactory& makeClient);

}  // namespace viravi::commands
