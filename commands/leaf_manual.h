// What a leaf's manual page says about its request and its output, read from
// its row: the method and path, the query or body with the leaf's own input
// names, which option or argument feeds each, and the line it prints before
// the reply. Made only when a page is written (addLeaf hands it to the
// command as its manual sections), never in a run.
#pragma once

#include <vector>

#include "cli/command.h"
#include "commands/leaf.h"

namespace viravi::commands {

/// REQUEST and OUTPUT of the leaf described by `row`.
std::vector<cli::ManualSection> leafManual(const LeafRow& row);

/// REQUEST and OUTPUT of the layout leaf described by `row`.
std::vector<cli::ManualSection> layoutManual(const LayoutRow& row);

}  // namespace viravi::commands
