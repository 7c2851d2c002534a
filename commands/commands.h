// The command families of viravi. Each function attaches its commands to the
// root, their handlers getting the node client from `makeClient`;
// buildCommandTree (command_tree.h) calls them in the order the tree lists
// its top-level commands. A family's leaves are declared on demand (see
// cli::Command::childrenOnDemand): a --help, or a line for another family,
// builds none of them.
#pragma once

#include "cli/command.h"
#include "commands/context.h"

namespace viravi::commands {

/// `status`
void addStatusCommand(cli::Command& root, const SharedClientFactory& makeClient);
/// `identity`, `peer`
void addIdentityCommands(cli::Command& root, const SharedClientFactory& makeClient);
void addPeerCommands(cli::Command& root, const SharedClientFactory& makeClient);
/// `topic`, `ack`
void addTopicCommands(cli::Command& root, const SharedClientFactory& makeClient);
void addAckCommands(cli::Command& root, const SharedClientFactory& makeClient);
/// `message`, `group`
void addMessageCommands(cli::Command& root, const SharedClientFactory& makeClient);
void addGroupCommands(cli::Command& root, const SharedClientFactory& makeClient);
/// `dht`, `mailbox`
void addDhtCommands(cli::Command& root, const SharedClientFactory& makeClient);
void addMailboxCommands(cli::Command& root, const SharedClientFactory& makeClient);
/// `a2a`
void addA2aCommands(cli::Command& root, const SharedClientFactory& makeClient);

}  // namespace viravi::commands
