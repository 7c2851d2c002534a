// The root of viravi's command tree, shared by the program and the tool that
// writes its manual pages.
#pragma once

#include <memory>

#include "cli/command.h"

namespace viravi {

/// Builds the whole tree below a fresh root.
std::unique_ptr<cli::Command> buildRootCommand();

}  // namespace viravi
