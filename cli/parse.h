// Reading a command line: the command search, the option syntax
// and the argument-count rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/values.h"

namespace viravi::cli {

/// Outcome of the command search.
struct SearchResult {
  Command* command = nullptr;        ///< the command reached (also set on failure)
  std::vector<std::string> rest;     ///< the arguments left for option parsing
  std::optional<std::string> error;  ///< "unknown command ..." with suggestions
};

/// Position of the first command word of `args` as seen from `cmd`, or
/// args.size() when there is none. The search knows the options `cmd`
/// declares and inherits, not the help option: a word after "--help" is
/// taken as that option's value, not as a command word.
std::size_t firstCommandWord(const Command& cmd, const std::vector<std::string>& args);

/// Walks the command words from `root`, declaring the children of each
/// command it reaches, the last one's too. Fails only when it stops at the
/// root with a command word left that names no child.
SearchResult searchCommand(Command& root, std::vector<std::string> args);

/// Outcome of option parsing.
struct ParseResult {
  Values values;  ///< of every option the command accepts, the help option included
  std::vector<std::string> positional;
  std::optional<std::string> error;
};

/// Parses `args` as options of `cmd` (the command a run reached). On an
/// error, the values hold what was read before it.
ParseResult parseOptions(const Command& cmd, const std::vector<std::string>& args);

/// Gives `value` to `option` in `values` (a text, a boolean or a list
/// value). Returns the "invalid argument ..." error text when the option
/// cannot take it, and then leaves the values as they were.
std::optional<std::string> setOptionValue(Values& values, const Option& option,
                                          const std::string& value);

/// Checks the command's argument-count rule against the positional arguments.
std::optional<std::string> checkArgRule(const Command& cmd,
                                        const std::vector<std::string>& positional);

}  // namespace viravi::cli
