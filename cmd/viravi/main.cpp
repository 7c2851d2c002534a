// viravi: the command-line control client of a WYR node.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cmd/viravi/root_command.h"
#include "commands/leaf.h"
#include "io/standard_streams.h"

namespace {

constexpr std::string_view kOutOfMemory = "❌ 内存不足: out of memory\n";

int runProgram(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto root = viravi::buildRootCommand();
  viravi::io::StandardStreams streams;
  int status = 0;
  try {
    status = viravi::cli::run(*root, args, viravi::cli::Io{std::cout, std::cerr, [&streams] {
                                                             streams.setCompletionRequest();
                                                           }});
  } catch (const viravi::commands::ReplyNotShown& failure) {
    status = streams.abandon(failure.what());
  } catch (const std::bad_alloc&) {
    status = streams.abandon(kOutOfMemory);
  }
  return streams.finish(status);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory can run out anywhere, under a ulimit or on a crowded machine: the
  // run then ends with one line and status 1, never an abort.
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    [[maybe_unused]] const ssize_t written =
        write(STDERR_FILENO, kOutOfMemory.data(), kOutOfMemory.size());
    return 1;
  }
}
