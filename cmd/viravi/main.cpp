// viravi: the command-line control client of a WYR node.
//
// The program is the command tree of commands/ with the settings only its
// root has (the completion scripts and the completion request), run once
// over the standard streams. Every request it sends goes through the one
// libcurl hop made here, with the proxies and trusted roots of the process
// environment.
#include <unistd.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/complete.h"
#include "cli/completion_scripts.h"
#include "cli/program.h"
#include "commands/command_tree.h"
#include "commands/leaf.h"
#include "http/curl_hop.h"
#include "io/standard_streams.h"
#include "sandbox/landlock.h"

namespace {

namespace cli = viravi::cli;
namespace commands = viravi::commands;

constexpr std::string_view kOutOfMemory = "❌ 内存不足: out of memory\n";

int runProgram(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Loads no engine until a request is sent: help and parse errors stay cheap.
  viravi::http::CurlHop hop;
  // Every request, a completion look-up's included, goes through a client
  // made here: from then on the run reads files and replies, and writes only
  // to the streams it was given; no file is written or run, whatever a node
  // sends (sandbox/landlock.h). A --help or a parse error sends nothing and
  // keeps its start-up as cheap as it was.
  auto root = commands::buildCommandTree(
      [makeClient = commands::nodeClientFactory(hop, viravi::http::processEnvironment())](
          const cli::Values& parsed) {
        viravi::sandbox::giveUpWritingAndExecuting();
        return makeClient(parsed);
      });
  const cli::Program program{.root = *root,
                             .completionScript = cli::writeCompletionScript,
                             .completionRequest = cli::makeCompletionRequestCommand};
  viravi::io::StandardStreams streams;
  int status = 0;
  try {
    status = cli::run(program, args, cli::Io{streams.out(), streams.err(), [&streams] {
                                               streams.setCompletionRequest();
                                             }});
  } catch (const commands::ReplyNotShown& failure) {
    status = streams.abandon(failure.what());
  } catch (const std::bad_alloc&) {
    status = streams.abandon(kOutOfMemory);
  }
  status = streams.finish(status);
#if !defined(__SANITIZE_ADDRESS__)
  // The process ends here, and the system takes its memory back at once:
  // tearing the command tree down piece by piece would cost a --help a
  // sixth of its instructions. The leak checker's builds still tear it down.
  static_cast<void>(root.release());
#endif
  return status;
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
