// viravi: the command-line control client of a WYR node.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "commands.h"
#include "standard_streams.h"
#include "terminal_text.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto root = viravi::buildRootCommand();
  viravi::StandardStreams streams(cli::isCompletionRequest(*root, args));
  int status = 0;
  {
    // Text from the node reaches a terminal only in a form that cannot drive
    // it; pipes and files get every byte as it is.
    const viravi::TerminalGuard terminalOut(std::cout, isatty(STDOUT_FILENO) == 1);
    const viravi::TerminalGuard terminalErr(std::cerr, isatty(STDERR_FILENO) == 1);
    status = cli::run(*root, args, cli::Io{std::cout, std::cerr});
  }
  return streams.finish(status);
}
