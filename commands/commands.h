// The command families of viravi. Each function attaches its commands to the
// root, their handlers getting the node client from `makeClient`;
// buildCommandTree (command_tree.h) calls them in the order the tree lists
// its top-level commands.
#pragma once

#include "cli/command.h"
#include "commands/context.h"

namespace viravi::commands {

/// `status`
void addStatusCommand(cli::Command& root, const ClientFactory& makeClient);
/// `identity`, `peer`
void addIdentityCommands(cli::Command& root, const ClientFactory& makeClient);
void addPeerCommands(cli::Command& root, const ClientFactory& makeClient);
/// `topic`, `ack`
void addTopicCommands(cli::Command& root, const ClientFactory& makeClient);
void addAckCommands(cli::Command& root, const ClientFactory& makeClient);
/// `message`, `group`
void addMessageCommands(cli::Command& root, const ClientFactory& makeClient);
void addGroupCommands(cli::Command& root, const ClientFactory& makeClient);
/// `dht`, `mailbox`
void addDhtCommands(cli::Command& root, const ClientFactory& makeClient);
void addMailboxCommands(cli::Command& root, const ClientFactory& makeClient);
/// `a2a`
void addA2aCommands(cli::Command& root, const ClientFactory& makeClient);

}  // namespace viravi::commands
