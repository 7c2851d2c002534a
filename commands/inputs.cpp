/*
 * Settles where a command's inputs come from and reports failures in one uniform way. The resolve
 * functions let a non-empty option win over its positional slot, or join both for lists; the
 * report functions write to standard error and return exit status 1.
 */
#include "commands/inputs.h"

namespace viravi::commands {

std::string resolveOne(const std::string& option, const std::vector<std::string>& args) {
  if (!option.empty()) return option;
  return args.empty() ? std::string() : args[0];
}

std::pair<std::string, std::string> resolveTwo(const std::string& firstOption,
                                               const std::string& secondOption,
                                               const std::vector<std::string>& args) {
  std::string second = secondOption;
  // With one argument the second input stays empty, even if the first came from its option.
  if (second.empty() && args.size() >= 2) second = args[1];
  return {resolveOne(firstOption, args), std::move(second)};
}

std::vector<std::string> resolveList(const std::vector<std::string>& items,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> all = items;
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

int reportMissingInput(const cli::Command& cmd, Context& context, std::string_view message) {
  context.err << message << '\n';
  // Flushed before the help is written, so the failure line comes first when both streams share a
  // terminal.
  context.err.flush();
  cmd.showHelp(context.out);
  return 1;
}

int reportFailure(Context& context, std::string_view prefix, std::string_view error) {
  context.err << prefix << error << '\n';
  context.err.flush();
  return 1;
}

}  // namespace viravi::commands
