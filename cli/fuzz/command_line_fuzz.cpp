// libFuzzer target: whole command lines (arguments separated by NUL bytes)
// run through cli::run on the parser's test tool, with the completion
// request and the completion scripts as a program has them, writing into
// string streams. Every run:
// - ends in status 0 or 1, and gives the same outcome when repeated on a
//   fresh tree;
// - on status 1 writes nothing to standard output and exactly one error
//   report to standard error: form A (failed command search) or form B
//   (usage text of a command of the tree), each followed by the error text
//   once more;
// - on status 0 either runs a leaf's handler (and the parser itself writes
//   nothing), shows a help text or completion script on standard output
//   only, answers a completion request there, or reports an unknown help
//   topic with the root's usage text on standard error only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/complete.h"
#include "cli/completion_scripts.h"
#include "cli/program.h"
#include "cli/test_tool.h"
#include "io/string_writer.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  int handled = 0;
  bool operator==(const Outcome&) const = default;
};

[[noreturn]] void fail(const char* what, const std::vector<std::string>& args,
                       const Outcome& outcome) {
  std::fprintf(stderr, "command_line_fuzz: %s\nargs:", what);
  for (const std::string& arg : args) std::fprintf(stderr, " [%s]", arg.c_str());
  std::fprintf(stderr, "\nstatus %d, handled %d\n--- out\n%s--- err\n%s---\n", outcome.status,
               outcome.handled, outcome.out.c_str(), outcome.err.c_str());
  std::abort();
}

void collect(viravi::cli::Command& cmd, std::vector<viravi::cli::Command*>& into) {
  into.push_back(&cmd);
  for (const auto& child : cmd.declareChildren().children()) collect(*child, into);
}

// Wraps every handler of the tree so the run can tell whether one was called.
void countHandlers(viravi::cli::Command& root, int& handled) {
  std::vector<viravi::cli::Command*> commands;
  collect(root, commands);
  for (viravi::cli::Command* cmd : commands) {
    if (!cmd->hasHandler()) continue;
    cmd->handler([inner = cmd->handlerFn(), &handled](const viravi::cli::Invocation& call,
                                                      viravi::cli::Io& io) {
      ++handled;
      return inner(call, io);
    });
  }
}

bool isFormA(std::string_view err, const viravi::cli::Command& root) {
  const std::string middle = "\nRun '" + root.path() + " --help' for usage.\n";
  if (err.size() < 8 + middle.size() || (err.size() - 8 - middle.size()) % 2 != 0) return false;
  const std::string error(err.substr(7, (err.size() - 8 - middle.size()) / 2));
  return error.starts_with("unknown command ") && err == "Error: " + error + middle + error + "\n";
}

bool isFormB(std::string_view err, const std::string& usage) {
  const std::size_t fixed = 7 + 1 + usage.size() + 1 + 1;
  if (err.size() < fixed || (err.size() - fixed) % 2 != 0) return false;
  const std::string error(err.substr(7, (err.size() - fixed) / 2));
  return !error.empty() && err == "Error: " + error + "\n" + usage + "\n" + error + "\n";
}

Outcome runOn(viravi::cli::Command& root, const std::vector<std::string>& args) {
  const viravi::cli::Program program{
      .root = root,
      .completionScript = viravi::cli::writeCompletionScript,
      .completionRequest = viravi::cli::makeCompletionRequestCommand};
  Outcome outcome;
  countHandlers(root, outcome.handled);
  viravi::io::StringWriter out, err;
  outcome.status = viravi::cli::run(program, args, viravi::cli::Io{out, err});
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

void check(const std::vector<std::string>& args) {
  viravi::cli::testing::TestTool tool;
  viravi::cli::Command& root = tool.root();
  const Outcome outcome = runOn(root, args);
  if (outcome.status != 0 && outcome.status != 1) fail("status other than 0 and 1", args, outcome);

  if (outcome.status == 1) {
    if (!outcome.out.empty() || outcome.handled != 0)
      fail("a failed run wrote to standard output or ran a handler", args, outcome);
    bool known = isFormA(outcome.err, root);
    std::vector<viravi::cli::Command*> commands;
    collect(root, commands);
    for (std::size_t i = 0; i < commands.size() && !known; ++i)
      known = isFormB(outcome.err, commands[i]->usageText());
    if (!known) fail("an error report of neither form", args, outcome);
  } else if (outcome.handled != 0 && outcome.out.empty() && outcome.err.empty()) {
    // a leaf ran; the handlers of these trees write nothing themselves
  } else if (outcome.err.empty()) {
    if (outcome.out.empty() || outcome.out.back() != '\n')
      fail("nothing, or an unfinished line, shown on standard output", args, outcome);
  } else {
    if (!outcome.out.empty() || !outcome.err.starts_with("Unknown help topic [") ||
        !outcome.err.ends_with("]\n" + root.usageText(viravi::cli::HelpOption::Omitted))) {
      fail("standard error written by a run that succeeded", args, outcome);
    }
  }

  viravi::cli::testing::TestTool fresh;
  if (runOn(fresh.root(), args) != outcome)
    fail("a fresh tree gives another outcome", args, outcome);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);
  check(args);
  return 0;
}
