// Build-time tool: writes viravi's manual pages, one per command path, from
// the same command tree the program runs, so the pages say what --help says.
// What a leaf's page shows it printing, on success and on failure, is what
// the program's own code writes when the leaf runs here over a scripted hop,
// answered with the sample reply its declaration holds beside its row
// (cli::ManualNotes), so a page cannot drift from the code.
// Not installed, and no part of the program's own command line.
//
//   gen_man_pages <directory> <date>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/man_page.h"
#include "cli/program.h"
#include "commands/command_tree.h"
#include "http/scripted_hop.h"
#include "io/string_writer.h"

namespace {

namespace cli = viravi::cli;
namespace commands = viravi::commands;
namespace http = viravi::http;

constexpr std::string_view kProgram = "viravi";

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

constexpr const char* kFiles =
    "None of its own: viravi keeps no configuration or state and writes no file. For https it "
    "reads the system's trusted certificates, or those that SSL_CERT_FILE or SSL_CERT_DIR name.";

/// One run of the program's tree over a scripted hop, as the table test of
/// every leaf runs it: what it wrote, its status and what it sent.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
  std::size_t sent = 0;
};

Run runOverScript(const std::vector<std::string>& args, std::vector<http::HopResult> script) {
  http::ScriptedHop hop(std::move(script));
  const http::EnvLookup noEnvironment = [](const char*) -> std::optional<std::string> {
    return std::nullopt;
  };
  const auto root = commands::buildCommandTree(commands::nodeClientFactory(hop, noEnvironment));
  viravi::io::StringWriter out, err;
  Run run;
  run.status = cli::run(cli::Program{.root = *root}, args, cli::Io{out, err});
  run.out = out.str();
  run.err = err.str();
  run.sent = hop.sent().size();
  return run;
}

/// A command's path below the root ("group send"; "" for the root).
std::string pathBelowRoot(const cli::Command& cmd) {
  const std::string path = cmd.path();
  const std::size_t blank = path.find(' ');
  return blank == std::string::npos ? "" : path.substr(blank + 1);
}

std::vector<std::string> wordsOf(const cli::Example& example) {
  return {example.words.begin(), example.words.end()};
}

/// The example's words without a --node option, so that its failures read
/// as they would against the default address.
std::vector<std::string> withoutNode(const cli::Example& example) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < example.words.size(); ++i) {
    if (example.words[i] == "-n" || example.words[i] == "--node")
      ++i;
    else
      words.emplace_back(example.words[i]);
  }
  return words;
}

/// `text` with a tab before each line, as lines kept as they are.
std::string literal(std::string_view text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += "\t" + std::string(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

/// A failure line the program wrote: standard error without its line end.
std::string failureLine(const Run& run) {
  return run.err.ends_with('\n') ? run.err.substr(0, run.err.size() - 1) : run.err;
}

struct LeafPage {
  cli::ManualSection output;
  cli::ManualSection diagnostics;
};

/// What the leaf prints for its sample reply, and each failure line it can
/// write, rendered by running its first example.
LeafPage renderLeaf(const cli::Command& leaf, const cli::ManualNotes& notes) {
  const cli::Example& first = notes.examples.front();
  const std::string shown = cli::commandLine(kProgram, first);
  const Run success =
      runOverScript(wordsOf(first), {http::reply(200, "", std::string(notes.sampleReply))});
  if (success.status != 0 || !success.err.empty() || success.sent != 1)
    throw std::runtime_error("\"" + shown + "\" fails over its sample reply: " + success.err);
  LeafPage page;
  page.output = {"OUTPUT",
                 {{"",
                   "The first example below, answered with this page's sample reply, "
                   "prints:\n\n" +
                       literal(success.out)}}};

  std::vector<cli::ManualEntry>& lines = page.diagnostics.entries;
  lines.push_back({"",
                   "A failure ends with exit status 1 and a message on standard error: one "
                   "line, but for a reply with a status other than 200, whose body follows "
                   "as it came, however many lines it has. Nothing of the reply reaches "
                   "standard output. The messages this command can write, as they read for "
                   "its first example:"});
  std::vector<std::string> bare;
  const std::string path = pathBelowRoot(leaf);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(' ', start), path.size());
    bare.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (const Run missing = runOverScript(bare, {}); missing.status == 1 && missing.sent == 0)
    lines.push_back({failureLine(missing),
                     "A required input is missing or empty. The command's help text follows on "
                     "standard output, and nothing is sent."});

  const std::vector<std::string> words = withoutNode(first);
  const Run refused = runOverScript(words, {http::reply(404, "", R"({"error":"not found"})")});
  lines.push_back({failureLine(refused),
                   "The node answered with a status other than 200: the status, then its reply "
                   "as it came."});
  std::vector<std::string> badAddress = words;
  badAddress.insert(badAddress.end(), {"--node", "http://127.0.0.1:port"});
  lines.push_back({failureLine(runOverScript(badAddress, {})),
                   "The address that --node gives cannot be used, here for a port that is not "
                   "a number; nothing is sent."});
  lines.push_back(
      {failureLine(runOverScript(
           words,
           {http::HopFailure{false, "dial tcp 127.0.0.1:4002: connect: connection refused"}})),
       "No reply came: nothing listens at the node's address (as here), its name does not "
       "resolve, a proxy or the TLS handshake failed, or the time ran out."});
  lines.push_back({failureLine(runOverScript(words, {http::HopFailure{true, "unexpected EOF"}})),
                   "The reply broke off (as here), could not be decompressed, or was larger than "
                   "the command accepts."});
  page.diagnostics.title = "DIAGNOSTICS";
  return page;
}

/// The sections of a page beyond its help text and its leaf row.
std::vector<cli::ManualSection> moreSections(const cli::Command& cmd) {
  std::vector<cli::ManualSection> sections;
  const cli::ManualNotes notes = cmd.manualNotes();
  if (cmd.parent() == nullptr) sections.push_back({"FILES", {{"", kFiles}}});
  if (cmd.hasHandler() && !notes.sampleReply.empty()) {
    LeafPage page = renderLeaf(cmd, notes);
    sections.push_back(std::move(page.output));
    sections.push_back(std::move(page.diagnostics));
  }
  if (!notes.examples.empty()) {
    cli::ManualSection examples{"EXAMPLES", {}};
    for (const cli::Example& example : notes.examples)
      examples.entries.push_back({cli::commandLine(kProgram, example), std::string(example.what)});
    sections.push_back(std::move(examples));
  }
  return sections;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_man_pages <directory> <date>\n";
    return 1;
  }
  const std::filesystem::path directory = argv[1];
  // The pages run no command, so no handler ever asks for a node client.
  const auto root = commands::buildCommandTree({});

  // The program's own commands, before the parser adds its built-in ones:
  // every leaf sends one request, and the root's page speaks for all of them.
  cli::declareTree(*root);
  std::set<const cli::Command*> sendsRequest{root.get()};
  const auto collect = [&](const auto& self, const cli::Command& cmd) -> void {
    if (cmd.hasHandler()) sendsRequest.insert(&cmd);
    for (const auto& child : cmd.children()) self(self, *child);
  };
  collect(collect, *root);

  cli::ManPageSettings settings;
  settings.date = argv[2];
  settings.source = "viravi " VIRAVI_VERSION;
  settings.about = [](const cli::Command& cmd) { return std::string(cmd.manualNotes().about); };
  settings.environment = requestEnvironment();
  settings.readsEnvironment = [&](const cli::Command& cmd) { return sendsRequest.count(&cmd) > 0; };
  settings.moreSections = moreSections;

  std::error_code error;
  std::filesystem::remove_all(directory, error);
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "gen_man_pages: cannot create " << directory << ": " << error.message() << '\n';
    return 1;
  }
  const std::vector<const cli::Command*> pages = cli::prepareManPages(*root);
  commands::describeBuiltins(*root);
  for (const cli::Command* cmd : pages) {
    const std::filesystem::path file = directory / (cli::manPageName(*cmd) + ".1");
    std::string page;
    try {
      if (cmd->hasHandler() && sendsRequest.count(cmd) > 0 && cmd->manualNotes().examples.empty())
        throw std::runtime_error("no examples and no sample reply in its declaration");
      page = cli::manPage(*cmd, settings);
    } catch (const std::exception& failure) {
      std::cerr << "gen_man_pages: " << cli::manPageName(*cmd) << ": " << failure.what() << '\n';
      return 1;
    }
    std::ofstream out(file, std::ios::binary);
    out << page;
    out.close();
    if (!out) {
      std::cerr << "gen_man_pages: cannot write " << file << '\n';
      return 1;
    }
  }
  return 0;
}
