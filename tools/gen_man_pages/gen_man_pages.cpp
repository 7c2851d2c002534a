// Build-time tool: writes viravi's manual pages, one per command path, from
// the same command tree the program runs, so the pages say what --help says.
// Not installed, and no part of the program's own command line.
//
//   gen_man_pages <directory> <date>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "cli/man_page.h"
#include "commands/command_tree.h"

namespace {

namespace cli = viravi::cli;

/// What the commands that send a request read from the environment.
std::vector<cli::EnvironmentEntry> requestEnvironment() {
  return {
      {{"HTTP_PROXY", "http_proxy"},
       "The proxy for requests to http:// addresses; the upper-case name is read first. "
       "When REQUEST_METHOD is set too (a CGI environment), HTTP_PROXY is refused and such "
       "requests fail."},
      {{"HTTPS_PROXY", "https_proxy"},
       "The proxy for requests to https:// addresses; the upper-case name is read first."},
      {{"NO_PROXY", "no_proxy"},
       "Hosts reached without a proxy, separated by commas: host names (matching their "
       "sub-domains too), addresses, address ranges such as 10.0.0.0/8, each optionally with "
       ":port, or * for every host. localhost and loopback addresses never use a proxy."},
      {{"SSL_CERT_FILE", "SSL_CERT_DIR"},
       "A file of trusted certificates, or a directory of them, for verifying https servers "
       "instead of the system's trust store."},
  };
}

constexpr const char* kOverview =
    "viravi is the command-line control client of a WYR node, the daemon of a decentralised "
    "network for agents. Each command sends one request to the node's HTTP API at the address "
    "that --node names and shows the reply: results on standard output, a failure as one line "
    "on standard error.\n"
    "\n"
    "Inputs may be given as options or as positional arguments: \"viravi group join -i G1\" "
    "and \"viravi group join G1\" are the same. \"viravi help COMMAND\" or \"COMMAND --help\" "
    "explains a command, and each command has a page of its own (see below). "
    "\"viravi completion SHELL\" writes the completion script of a shell.";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_man_pages <directory> <date>\n";
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  // The pages run no command, so no handler ever asks for a node client.
  const auto root = viravi::commands::buildCommandTree({});

  // The program's own commands, before the parser adds its built-in ones:
  // every leaf sends one request, and the root's page speaks for all of them.
  std::set<const cli::Command*> sendsRequest{root.get()};
  const auto collect = [&](const auto& self, const cli::Command& cmd) -> void {
    if (cmd.hasHandler()) sendsRequest.insert(&cmd);
    for (const auto& child : cmd.children()) self(self, *child);
  };
  collect(collect, *root);

  cli::ManPageSettings settings;
  settings.date = argv[2];
  settings.source = "viravi " VIRAVI_VERSION;
  settings.about = [&](const cli::Command& cmd) {
    return cmd.parent() == nullptr ? std::string(kOverview) : std::string();
  };
  settings.environment = requestEnvironment();
  settings.readsEnvironment = [&](const cli::Command& cmd) { return sendsRequest.count(&cmd) > 0; };

  std::error_code error;
  std::filesystem::remove_all(directory, error);
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "gen_man_pages: cannot create " << directory << ": " << error.message() << '\n';
    return 1;
  }
  for (const cli::Command* cmd : cli::prepareManPages(*root)) {
    const std::filesystem::path file = directory / (cli::manPageName(*cmd) + ".1");
    std::ofstream out(file, std::ios::binary);
    out << cli::manPage(*cmd, settings);
    out.close();
    if (!out) {
      std::cerr << "gen_man_pages: cannot write " << file << '\n';
      return 1;
    }
  }
  return 0;
}
