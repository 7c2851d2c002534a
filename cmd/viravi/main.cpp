// viravi: the command-line control client of a WYR node.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "commands.h"
#include "terminal_text.h"

int main(int argc, char** argv) {
  // Output goes through the C++ streams only, so they need not stay in step
  // with stdio; unsynchronised streams buffer large replies far better.
  std::ios::sync_with_stdio(false);
  // Text from the node reaches a terminal only in a form that cannot drive
  // it; pipes and files get every byte as it is.
  const viravi::TerminalGuard terminalOut(std::cout, isatty(STDOUT_FILENO) == 1);
  const viravi::TerminalGuard terminalErr(std::cerr, isatty(STDERR_FILENO) == 1);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto root = viravi::buildRootCommand();
  const int status = cli::run(*root, args, cli::Io{std::cout, std::cerr});
  std::cout.flush();
  std::cerr.flush();
  return status;
}
