// viravi's whole command tree: the root with its --node option and the
// program's ten top-level commands. The program runs it with the libcurl
// engine behind its clients, the manual-page tool writes its pages from it,
// and the tests run every leaf of it over a scripted hop.
#pragma once

#include <memory>

#include "cli/command.h"
#include "commands/context.h"

namespace viravi::commands {

/// Builds the tree below a fresh root; every handler that sends a request
/// gets its client from `makeClient` (nodeClientFactory in the program).
std::unique_ptr<cli::Command> buildCommandTree(const ClientFactory& makeClient);

/// Gives the built-in `help` and `completion` commands below `root`, once a
/// run or the manual-page tool has attached them, their manual notes.
void describeBuiltins(cli::Command& root);

}  // namespace viravi::commands
