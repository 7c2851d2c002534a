// Completion of a half-typed command line, for the shell scripts that the
// `completion` commands write. The scripts stay small: they hand the words
// typed so far to the hidden completion-request command and show what it
// answers, so all knowledge of the tree lives in the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "io/writer.h"

namespace viravi::cli {

/// What to offer for the word under the cursor, and how the shell should
/// treat it.
struct Completions {
  std::vector<Candidate> candidates;
  bool noFileFallback = true;  ///< never fall back to file names when nothing matches
  bool noSpace = false;        ///< do not add a blank after a lone candidate
};

/// Completes `words`: the words after the program name up to the cursor, the
/// last one being the word under the cursor (possibly empty). `root` must have
/// been completed for the run (its `help` and `completion` attached). The
/// completers see the values that the words before the cursor give.
Completions completeWords(Command& root, std::vector<std::string> words);

/// Writes `completions` in the completion-request reply format (see the
/// definition); descriptions only when `withDescriptions`.
void writeCompletionReply(io::Writer& out, const Completions& completions, bool withDescriptions);

/// The hidden completion-request command: "__complete" (candidates with
/// descriptions) or "__completeNoDesc" (without), as `invokedAs` names it.
/// It completes the line against the root of the tree it is attached to.
std::unique_ptr<Command> makeCompletionRequestCommand(std::string_view invokedAs);

}  // namespace viravi::cli
