// The parser's own commands: `help`, `completion` with its four
// shell commands, and the attachment of the hidden completion-request command.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

/// Completes the tree below `root` for one run: attaches `help` (once), the
/// hidden completion-request command when a factory is set and the first
/// command word names it, and `completion` unless the root already has a
/// child of that name. A root without children is left alone.
void completeTree(Command& root, const std::vector<std::string>& args);

/// The completion script writer used when the root has none.
void writePlaceholderScript(std::ostream& out, std::string_view shell, std::string_view rootName,
                            bool withDescriptions);

}  // namespace viravi::cli
