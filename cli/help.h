// Help and usage texts: the pieces behind Command::helpText and
// Command::usageText.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

/// Whether the command is available: not hidden, not its parent's built-in
/// `help`, and with a handler or at least one available child.
bool isAvailable(const Command& cmd);

/// Whether at least one child is available; children still to be declared
/// on demand include one (see Command::childrenOnDemand).
bool hasAvailableChildren(const Command& cmd);

/// The full usage line: the parent's path, a blank and the usage line (the
/// root: its usage line alone), then " [flags]" when the command accepts an
/// option (the help option as `help` says), the line has no "[flags]" yet
/// and the suffix is not disabled.
std::string fullUsageLine(const Command& cmd, HelpOption help = HelpOption::Included);

/// The option lines of one section, sorted by long name,
/// each ending with a line end; empty for no options.
std::string optionLines(std::vector<const Option*> options);

/// The options sorted by long name, as every listing shows them.
std::vector<const Option*> sortedByName(std::vector<const Option*> options);

/// The word after an option's name in listings: "string", "strings" or none.
std::string_view kindWord(OptionKind kind);

/// An option's help text followed by its default, as listings show it.
std::string optionHelp(const Option& o);

/// The description a help text opens with: the long description, or the
/// one-line description when there is none, without trailing white space.
std::string_view helpDescription(const Command& cmd);

/// The lines under "Usage:": the full usage line when the command has a
/// handler, then "<path> [command]" when it has an available child.
std::vector<std::string> usageLines(const Command& cmd, HelpOption help = HelpOption::Included);

/// The children under "Available Commands:", sorted by name: the available
/// ones and the built-in `help`.
std::vector<const Command*> listedChildren(const Command& cmd);

}  // namespace viravi::cli
