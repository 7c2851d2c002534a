#include <ostream>

#include "cli/builtins.h"
#include "cli/command.h"
#include "cli/parse.h"

namespace viravi::cli {
namespace {

/// Error report form A: the command search failed.
int reportSearchFailure(const Command& root, const std::string& error, Io& io) {
  io.err << "Error: " << error << "\nRun '" << root.path() << " --help' for usage.\n";
  io.err << error << '\n';
  return 1;
}

/// Error report form B: any later failure, with the usage text of the command reached.
int reportFailure(const Command& cmd, const std::string& error, Io& io) {
  io.err << "Error: " << error << '\n' << cmd.usageText() << '\n';
  io.err << error << '\n';
  return 1;
}

}  // namespace

int run(Command& root, const std::vector<std::string>& args, Io io) {
  completeTree(root, args);
  SearchResult found = searchCommand(root, args);
  if (found.error) return reportSearchFailure(root, *found.error, io);

  Command& cmd = *found.command;
  if (cmd.rawArguments && cmd.hasHandler()) return cmd.handlerFn()(cmd, found.rest, io);
  cmd.addHelpOption();
  const ParseResult parsed = parseOptions(cmd, found.rest);
  if (parsed.error) return reportFailure(cmd, *parsed.error, io);

  if (cmd.flag("help") || !cmd.hasHandler()) {
    cmd.showHelp(io.out);
    return 0;
  }
  if (const auto error = checkArgRule(cmd, parsed.positional))
    return reportFailure(cmd, *error, io);
  return cmd.handlerFn()(cmd, parsed.positional, io);
}

}  // namespace viravi::cli
