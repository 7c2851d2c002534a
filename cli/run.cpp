
#include "cli/builtins.h"
#include "cli/option_set.h"
#include "cli/parse.h"
#include "cli/program.h"

namespace viravi::cli {
namespace {

/// Error report form A: the command search failed.
int reportSearchFailure(const Command& root, const std::string& error, Io& io) {
  io.err << "Error: " << error << "\nRun '" << root.path() << " --help' for usage.\n";
  io.err << error << '\n';
  io.err.flush();
  return 1;
}

/// Error report form B: any later failure, with the usage text of the command reached.
int reportFailure(const Command& cmd, const std::string& error, Io& io) {
  io.err << "Error: " << error << '\n' << cmd.usageText() << '\n';
  io.err << error << '\n';
  io.err.flush();
  return 1;
}

/// Whether the line asked for help: the help option, or an option of the
/// command's own named "help" that is a boolean, set.
bool helpAsked(const Command& cmd, const Values& values) {
  const OptionSet options(cmd, HelpOption::Included);
  const Option* help = options.byName("help");
  return help != nullptr && help->kind == OptionKind::Bool && values.flag("help");
}

}  // namespace

int run(const Program& program, const std::vector<std::string>& args, Io io) {
  completeTree(program, args);
  const SearchResult found = searchCommand(program.root, args);
  if (found.error) return reportSearchFailure(program.root, *found.error, io);

  Command& cmd = *found.command;
  if (cmd.rawArguments && cmd.hasHandler()) {
    const Values none;
    return cmd.handlerFn()(Invocation{cmd, none, found.rest}, io);
  }
  const ParseResult parsed = parseOptions(cmd, found.rest);
  if (parsed.error) return reportFailure(cmd, *parsed.error, io);

  if (helpAsked(cmd, parsed.values) || !cmd.hasHandler()) {
    cmd.showHelp(io.out);
    return 0;
  }
  if (const auto error = checkArgRule(cmd, parsed.positional))
    return reportFailure(cmd, *error, io);
  return cmd.handlerFn()(Invocation{cmd, parsed.values, parsed.positional}, io);
}

}  // namespace viravi::cli
