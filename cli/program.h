// A program as the parser runs it: the root of its command tree and the
// settings only the root has, and the run of one command line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "io/writer.h"

namespace viravi::cli {

/// Writes the completion script of one shell ("bash", "zsh", "fish" or
/// "powershell") for the tree whose root is named `rootName`; with
/// `withDescriptions` false the script leaves out the commands' one-line
/// descriptions.
using CompletionScriptWriter = std::function<void(
    io::Writer& out, std::string_view shell, std::string_view rootName, bool withDescriptions)>;

/// Builds the hidden completion-request command, named by the word that
/// invoked it ("__complete" or "__completeNoDesc").
using CompletionRequestFactory =
    std::function<std::unique_ptr<Command>(std::string_view invokedAs)>;

/// The root of a command tree and the settings that only the root has.
struct Program {
  Command& root;
  /// What the `completion` shell commands write; without one, each writes a
  /// one-line comment saying that no script is available in this build.
  CompletionScriptWriter completionScript = {};
  /// The builder of the hidden completion-request command, attached only in
  /// a run whose first command word names it; without one, "__complete" is
  /// an unknown command like any other word.
  CompletionRequestFactory completionRequest = {};
};

/// Runs one command line (the arguments after the program name) against the
/// program's tree: completes the tree with the built-in commands, finds the
/// command, parses its options into the run's values, shows help or runs the
/// handler, and writes every report. Returns the process exit status; on a
/// parser error it has already written the report and the repeated error
/// text.
int run(const Program& program, const std::vector<std::string>& args, Io io);

}  // namespace viravi::cli
