// viravi: the command-line control client of a WYR node.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/viravi/root_command.h"
#include "io/standard_streams.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto root = viravi::buildRootCommand();
  viravi::io::StandardStreams streams;
  const int status = viravi::cli::run(
      *root, args,
      viravi::cli::Io{std::cout, std::cerr, [&streams] { streams.setCompletionRequest(); }});
  return streams.finish(status);
}
