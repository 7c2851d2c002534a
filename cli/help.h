// Help and usage texts: the pieces behind Command::helpText and
// Command::usageText.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace cli {

/// Whether the command is available: not hidden, not its parent's built-in
/// `help`, and with a handler or at least one available child.
bool isAvailable(const Command& cmd);

/// Whether at least one child is available.
bool hasAvailableChildren(const Command& cmd);

/// The full usage line: the parent's path, a blank and the usage line (the
/// root: its usage line alone), then " [flags]" when the command accepts an
/// option, the line has no "[flags]" yet and the suffix is not disabled.
std::string fullUsageLine(const Command& cmd);

/// The option lines of one section, sorted by long name,
/// each ending with a line end; empty for no options.
std::string optionLines(std::vector<const Option*> options);

}  // namespace cli
