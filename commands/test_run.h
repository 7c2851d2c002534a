// One run of viravi's whole command tree in-process, over a scripted hop,
// for the tests of what the manual pages say: what it wrote, its status and
// every request its hop was asked to send.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/program.h"
#include "commands/command_tree.h"
#include "http/scripted_hop.h"
#include "io/string_writer.h"

namespace viravi::commands::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<http::ScriptedHop::Sent> sent;
};

inline const std::string kNode = "http://127.0.0.1:4002";

inline Outcome runOverScript(const std::vector<std::string>& args,
                             std::vector<http::HopResult> script = {}) {
  http::ScriptedHop hop(std::move(script));
  const auto root = buildCommandTree(
      nodeClientFactory(hop, [](const char*) -> std::optional<std::string> { return {}; }));
  io::StringWriter out, err;
  Outcome run;
  run.status = cli::run(cli::Program{.root = *root}, args, cli::Io{out, err});
  run.out = out.str();
  run.err = err.str();
  run.sent = hop.sent();
  return run;
}

}  // namespace viravi::commands::testing
