// A small command tree for the parser's own tests: a "tool" with a
// persistent --server, nested commands whose leaves take text, list and
// boolean options under range and minimum rules, and a handler that records
// what it was given. It belongs to no program: the parser knows nothing of
// the commands built on it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/program.h"
#include "cli/values.h"
#include "io/string_writer.h"

namespace viravi::cli::testing {

/// One handler call: the command's path, its positional arguments and the
/// values it was handed.
struct Call {
  std::string path;
  std::vector<std::string> args;
  Values values;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class TestTool {
 public:
  static constexpr const char* kRootLong =
      "Tool — a small command tree for the parser's own tests, façade included";
  static constexpr const char* kServerDefault = "http://localhost:8080";

  TestTool()
      : root_(std::make_unique<Command>(Text("tool"), Text("A tool for tests"), Text(kRootLong))) {
    root_->persistentTextOption("server", 's', "server address", kServerDefault);
    root_->add("status", "Show the state").handler(recorder());

    Command& note = root_->add("note", "Work with notes");
    note.add("create <name>", "Create a note")
        .handler(recorder())
        .args(ArgRule::range(0, 1))
        .textOption("name", 'N', "note name");
    note.add("open <note_id>", "Open a note")
        .handler(recorder())
        .args(ArgRule::range(0, 1))
        .textOption("id", 'i', "note ID");
    note.add("append <note_id> <text>", "Append text to a note")
        .handler(recorder())
        .args(ArgRule::range(0, 2))
        .textOption("id", 'i', "note ID")
        .textOption("text", 't', "text to append");

    Command& mail = root_->add("mail", "Send and read mail");
    mail.add("send <user> <message>", "Send a message")
        .handler(recorder())
        .args(ArgRule::range(0, 2))
        .textOption("user", 'u', "user to write to")
        .textOption("text", 't', "message text");

    Command& tag = root_->add("tag", "Tag notes");
    tag.add("match [label...]", "Find notes by label")
        .handler(recorder())
        .args(ArgRule::minimum(0))
        .listOption("labels", 'l', "labels (comma-separated)");
    tag.add("publish", "Publish a label set")
        .handler(recorder())
        .textOption("name", 0, "set name")
        .textOption("description", 0, "set description")
        .listOption("labels", 0, "labels (comma-separated)");

    root_->add("probe <a> <b>", "Try every option kind")
        .handler(recorder())
        .args(ArgRule::minimum(1))
        .boolOption("verbose", 'v', "talk more")
        .boolOption("quiet", 'q', "talk less")
        .boolOption("color", 0, "use colour", true)
        .textOption("count", 'c', "how many")
        .textOption("mode", 'm', "mode name", "fast")
        .listOption("tags", 'T', "tag list");
  }

  Command& root() { return *root_; }

  /// The command at `path` below the root ("note open").
  Command& find(const std::string& path) {
    Command* cmd = root_.get();
    std::istringstream words(path);
    for (std::string word; words >> word;) cmd = cmd->findChild(word);
    return *cmd;
  }

  /// Runs one command line through the parser, with the program settings given.
  Outcome run(const std::vector<std::string>& args, CompletionScriptWriter script = {},
              CompletionRequestFactory request = {}) {
    io::StringWriter out, err;
    Outcome outcome;
    const Program program{.root = *root_,
                          .completionScript = std::move(script),
                          .completionRequest = std::move(request)};
    outcome.status = cli::run(program, args, Io{out, err});
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }

  const std::vector<Call>& calls() const { return *calls_; }

 private:
  Handler recorder() {
    return [calls = calls_](const Invocation& call, Io&) {
      calls->push_back({call.command.path(), call.args, call.values});
      return 0;
    };
  }

  std::shared_ptr<std::vector<Call>> calls_ = std::make_shared<std::vector<Call>>();
  std::unique_ptr<Command> root_;
};

}  // namespace viravi::cli::testing
