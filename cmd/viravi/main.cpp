// viravi: the command-line control client of a WYR node.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/viravi/root_command.h"
#include "io/standard_streams.h"
#include "terminal/terminal_text.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto root = viravi::buildRootCommand();
  viravi::io::StandardStreams streams(viravi::cli::isCompletionRequest(*root, args));
  int status = 0;
  {
    // Text from the node reaches a terminal only in a form that cannot drive
    // it; pipes and files get every byte as it is.
    const viravi::terminal::TerminalGuard terminalOut(std::cout, isatty(STDOUT_FILENO) == 1);
    const viravi::terminal::TerminalGuard terminalErr(std::cerr, isatty(STDERR_FILENO) == 1);
    status = viravi::cli::run(*root, args, viravi::cli::Io{std::cout, std::cerr});
  }
  return streams.finish(status);
}
