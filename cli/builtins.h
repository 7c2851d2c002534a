// The parser's own commands: `help`, `completion` with its four
// shell commands, and the attachment of the hidden completion-request command.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/program.h"

namespace viravi::cli {

/// Completes the program's tree for one run: attaches `help` (once), the
/// hidden completion-request command when a factory is set and the first
/// command word names it, and `completion` unless the root already has a
/// child of that name. A root without children is left alone.
void completeTree(const Program& program, const std::vector<std::string>& args);

/// Whether `args` (the arguments after the program name) make a completion
/// request of `program`: its first command word is "__complete" or
/// "__completeNoDesc", a builder is set, and no command of the program's own
/// has that name. completeTree attaches the request command by this rule.
bool isCompletionRequest(const Program& program, const std::vector<std::string>& args);

/// The completion script writer used when the root has none.
void writePlaceholderScript(io::Writer& out, std::string_view shell, std::string_view rootName,
                            bool withDescriptions);

}  // namespace viravi::cli
