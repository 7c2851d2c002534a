// Where a leaf takes its inputs from, and what it does when one is missing.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "commands/context.h"

namespace viravi::commands {

/// One-input form: the option's value when not empty, else positional
/// argument 1, else empty.
std::string resolveOne(const std::string& option, const std::vector<std::string>& args);

/// Two-input form: each input from its option when not empty, else from its
/// own positional slot (1 for the first, 2 for the second); argument 1 never
/// feeds the second input, even when the first came from its option.
std::pair<std::string, std::string> resolveTwo(const std::string& firstOption,
                                               const std::string& secondOption,
                                               const std::vector<std::string>& args);

/// List form: the option's items followed by every positional argument.
std::vector<std::string> resolveList(const std::vector<std::string>& items,
                                     const std::vector<std::string>& args);

/// Missing-input convention: the failure line alone on standard error, the
/// command's help text on standard output; returns the exit status 1.
int reportMissingInput(const cli::Command& cmd, Context& context, std::string_view message);

/// Writes a failure line (prefix followed by the error text) and returns 1.
int reportFailure(Context& context, std::string_view prefix, std::string_view error);

}  // namespace viravi::commands
