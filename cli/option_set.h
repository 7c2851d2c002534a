// The option sets of one command: local, inherited and accepted
// options, and lookups by long name and by shorthand.
#pragma once

#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

/// Declared options, then the command's own persistent options; a name that
/// occurs twice is taken once, first occurrence first.
std::vector<const Option*> localOptionSet(const Command& cmd);

/// Persistent options of the ancestors, nearest first, whose names are not
/// local; a name that occurs twice is taken once.
std::vector<const Option*> inheritedOptionSet(const Command& cmd);

/// The accepted option with this long name (local first, then the nearest
/// ancestor's persistent one), or null.
Option* findOption(Command& cmd, std::string_view name);
const Option* findOption(const Command& cmd, std::string_view name);

/// The accepted option with this shorthand, or null.
Option* findShorthand(Command& cmd, char shorthand);
const Option* findShorthand(const Command& cmd, char shorthand);

/// Whether the command accepts at least one option.
bool hasAcceptedOptions(const Command& cmd);

}  // namespace viravi::cli
