// The command families of viravi. Each function attaches its commands to the
// root; the root command calls them in the order the tree lists its top-level
// commands.
#pragma once

#include "cli/command.h"

namespace viravi::commands {

/// `status`
void addStatusCommand(cli::Command& root);
/// `identity`, `peer`
void addIdentityCommands(cli::Command& root);
void addPeerCommands(cli::Command& root);
/// `topic`, `ack`
void addTopicCommands(cli::Command& root);
void addAckCommands(cli::Command& root);
/// `message`, `group`
void addMessageCommands(cli::Command& root);
void addGroupCommands(cli::Command& root);
/// `dht`, `mailbox`
void addDhtCommands(cli::Command& root);
void addMailboxCommands(cli::Command& root);
/// `a2a`
void addA2aCommands(cli::Command& root);

}  // namespace viravi::commands
