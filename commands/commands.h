// The commands of viravi. `status` is a leaf of the root; every other
// top-level command is a family of leaves, which buildCommandTree
// (command_tree.h) attaches to the root by name and description, in the
// order the tree lists them, and which its declare function fills when a
// line first reaches below it (see cli::Command::childrenOnDemand): a --help,
// or a line for another family, declares none of them. Each handler gets
// the node client from `makeClient`.
#pragma once

#include "cli/command.h"
#include "commands/context.h"

namespace viravi::commands {

/// `status`
void addStatusCommand(cli::Command& root, const SharedClientFactory& makeClient);

/// The leaves of each family, attached to the family's command.
void declareIdentityLeaves(cli::Command& identity, const SharedClientFactory& makeClient);
void declarePeerLeaves(cli::Command& peer, const SharedClientFactory& makeClient);
void declareMessageLeaves(cli::Command& message, const SharedClientFactory& makeClient);
void declareGroupLeaves(cli::Command& group, const SharedClientFactory& makeClient);
void declareDhtLeaves(cli::Command& dht, const SharedClientFactory& makeClient);
void declareMailboxLeaves(cli::Command& mailbox, const SharedClientFactory& makeClient);
void declareA2aLeaves(cli::Command& a2a, const SharedClientFactory& makeClient);
void declareTopicLeaves(cli::Command& topic, const SharedClientFactory& makeClient);
void declareAckLeaves(cli::Command& ack, const SharedClientFactory& makeClient);

}  // namespace viravi::commands
