/*
 * Adds the parser's own commands to a program's tree before a run. completeTree drives it: on a
 * root that has children it attaches help, then a completion request when the arguments ask for
 * one, then completion. The texts get the root's name while the commands are being made, since a
 * new command has no parent to ask; the handlers reach the root through the invocation once the
 * tree stands. The program's script writer is copied into completion and from there into each
 * shell command, which calls it when run.
 */
#include "cli/builtins.h"

#include "cli/parse.h"
#include "text/quote.h"

namespace viravi::cli {

using text::quoteListSharp;
namespace {

constexpr std::string_view kCompletionRequest = "__complete";
constexpr std::string_view kCompletionRequestNoDesc = "__completeNoDesc";

// Searches from the root, so the words after `help` are read as a path such as `completion bash`.
// A failed search returns 0 like a successful one, and only the text on err tells the two apart.
int runHelpCommand(const Invocation& call, Io& io) {
  Command& root = call.command.root();
  const SearchResult found = searchCommand(root, call.args);
  if (found.error) {
    io.err << "Unknown help topic " << quoteListSharp(call.args) << '\n'
           << root.usageText(HelpOption::Omitted);
    io.err.flush();
    return 0;
  }
  found.command->showHelp(io.out);
  return 0;
}

std::unique_ptr<Command> makeHelpCommand(std::string_view rootName) {
  auto help = std::make_unique<Command>(
      Text("help [command]"), Text("Help about any command"),
      std::string("Help provides help for any command in the application.\nSimply type ")
          .append(rootName)
          .append(" help [path to command] for full details."));
  help->handler(runHelpCommand);
  return help;
}

// Long descriptions of the shell commands; "%[1]s" stands for the root's name.
constexpr std::string_view kBashLong =
    "Generate the autocompletion script for the bash shell.\n\n"
    "The script needs the 'bash-completion' package; install it with your\n"
    "system's package manager if it is missing.\n\n"
    "To complete commands in the shell you are using now:\n\n"
    "\tsource <(%[1]s completion bash)\n\n"
    "To complete them in every shell started later, run once:\n\n"
    "On Linux:\n\n"
    "\t%[1]s completion bash | sudo tee /etc/bash_completion.d/%[1]s >/dev/null\n\n"
    "On macOS, with bash-completion from Homebrew:\n\n"
    "\t%[1]s completion bash > $(brew --prefix)/etc/bash_completion.d/%[1]s\n\n"
    "You will need to start a new shell for this setup to take effect.\n";

constexpr std::string_view kZshLong =
    "Generate the autocompletion script for the zsh shell.\n\n"
    "Completion has to be switched on in zsh first. If it is not, run this once:\n\n"
    "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
    "To complete commands in the shell you are using now:\n\n"
    "\tsource <(%[1]s completion zsh)\n\n"
    "To complete them in every shell started later, run once:\n\n"
    "On Linux:\n\n"
    "\t%[1]s completion zsh > \"${fpath[1]}/_%[1]s\"\n\n"
    "On macOS, with Homebrew:\n\n"
    "\t%[1]s completion zsh > $(brew --prefix)/share/zsh/site-functions/_%[1]s\n\n"
    "You will need to start a new shell for this setup to take effect.\n";

constexpr std::string_view kFishLong =
    "Generate the autocompletion script for the fish shell.\n\n"
    "To complete commands in the shell you are using now:\n\n"
    "\t%[1]s completion fish | source\n\n"
    "To complete them in every shell started later, run once:\n\n"
    "\t%[1]s completion fish > ~/.config/fish/completions/%[1]s.fish\n\n"
    "You will need to start a new shell for this setup to take effect.\n";

constexpr std::string_view kPowershellLong =
    "Generate the autocompletion script for powershell.\n\n"
    "To complete commands in the session you are using now:\n\n"
    "\t%[1]s completion powershell | Out-String | Invoke-Expression\n\n"
    "To complete them in every later session, add that line to your powershell\n"
    "profile (the file that $PROFILE names).\n";

constexpr std::string_view kCompletionLong =
    "Generate the autocompletion script for %[1]s for the specified shell.\n"
    "See each sub-command's help for details on how to use the generated script.\n";

/// The text with every "%[1]s" replaced by the root's name.
std::string withRootName(std::string_view text, std::string_view rootName) {
  // The whole mark has to match, so the "[1]" in zsh's "${fpath[1]}" stays as it is.
  constexpr std::string_view kMark = "%[1]s";
  std::string out;
  // Each pass copies the text before the mark, adds the name and cuts both text and mark off the
  // view, so an inserted name is never searched again. With the root "tool", "source <(%[1]s
  // completion zsh)" becomes "source <(tool completion zsh)".
  for (std::size_t at; (at = text.find(kMark)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(rootName);
    text.remove_prefix(at + kMark.size());
  }
  // What follows the last mark; a text without marks arrives here whole.
  return out.append(text);
}

/// A shell the `completion` command writes a script for.
struct Shell {
  StaticText name;
  StaticText shortDescription;
  std::string_view longDescription;  ///< with "%[1]s" for the root's name
};

// The order here is the order in which the shell commands become children of `completion`.
constexpr Shell kShells[] = {
    {"bash", "Generate the autocompletion script for bash", kBashLong},
    {"zsh", "Generate the autocompletion script for zsh", kZshLong},
    {"fish", "Generate the autocompletion script for fish", kFishLong},
    {"powershell", "Generate the autocompletion script for powershell", kPowershellLong},
};

std::unique_ptr<Command> makeShellCommand(const Shell& shell, std::string_view root,
                                          const CompletionScriptWriter& writer) {
  auto cmd = std::make_unique<Command>(shell.name, shell.shortDescription,
                                       withRootName(shell.longDescription, root));
  cmd->args(ArgRule::noArgs());
  cmd->boolOption("no-descriptions", 0, "disable completion descriptions");
  // Name and writer are captured by value, because the handler runs long after the references
  // passed to this function may have ended.
  cmd->handler([shellName = shell.name, writer](const Invocation& call, Io& io) {
    // The option is negative and the writer's parameter positive: `--no-descriptions=false`
    // therefore yields true, as leaving the option out does.
    const bool withDescriptions = !call.values.flag("no-descriptions");
    const std::string_view rootName = call.command.root().name();
    if (writer) {
      writer(io.out, shellName, rootName, withDescriptions);
    } else {
      writePlaceholderScript(io.out, shellName, rootName, withDescriptions);
    }
    return 0;
  });
  // Only the bash script's usage line goes without " [flags]".
  cmd->disableFlagsInUseLine = shell.name == "bash";
  return cmd;
}

std::unique_ptr<Command> makeCompletionCommand(std::string_view rootName,
                                               const CompletionScriptWriter& writer) {
  auto completion = std::make_unique<Command>(
      Text("completion"), Text("Generate the autocompletion script for the specified shell"),
      withRootName(kCompletionLong, rootName));
  completion->args(ArgRule::noArgs());
  // Declared only when a line goes below `completion`: each long
  // description is made with the root's name.
  completion->childrenOnDemand([root = std::string(rootName), writer](Command& self) {
    // declareChildren clears the stored function before calling it, so the add calls made here do
    // not start it again. The root's name is held as a string of its own, since rootName is only a
    // view.
    for (const Shell& shell : kShells) self.add(makeShellCommand(shell, root, writer));
  });
  return completion;
}

void attachCompletionRequest(const Program& program, const std::vector<std::string>& args) {
  // This check also guards the index below: it passes only if there is a first command word, so
  // firstCommandWord returns a position inside args.
  if (!isCompletionRequest(program, args)) return;
  const std::string& invokedAs = args[firstCommandWord(program.root, args)];
  // The factory is given the spelling that was typed, so it can tell the two request names apart.
  // It may return null, and then nothing is attached.
  if (auto request = program.completionRequest(invokedAs)) program.root.add(std::move(request));
}

}  // namespace

bool isCompletionRequest(const Program& program, const std::vector<std::string>& args) {
  if (!program.completionRequest) return false;
  const std::size_t word = firstCommandWord(program.root, args);
  // firstCommandWord returns the size of args when they hold no command word.
  if (word == args.size()) return false;
  if (args[word] != kCompletionRequest && args[word] != kCompletionRequestNoDesc) return false;
  // A command of the program's own wins over the request. Once a request command answering to this
  // word is attached, the result is false as well, so completing the same tree again adds no
  // second one.
  return program.root.findChild(args[word]) == nullptr;
}

void completeTree(const Program& program, const std::vector<std::string>& args) {
  Command& root = program.root;
  // children() throws while children set with childrenOnDemand are undeclared, so a root that uses
  // it needs declareChildren() before this call.
  if (root.children().empty()) return;
  // The root remembers its help command, which keeps a second call from adding another. The test
  // looks at that record and not at a child named "help".
  if (root.helpCommand() == nullptr) root.setHelpCommand(&root.add(makeHelpCommand(root.name())));
  attachCompletionRequest(program, args);
  if (root.findChild("completion") == nullptr)
    root.add(makeCompletionCommand(root.name(), program.completionScript));
}

// The description setting has no effect here. The line starts with "#", which all four shells read
// as a comment, so sourcing the output does nothing.
void writePlaceholderScript(io::Writer& out, std::string_view shell, std::string_view rootName,
                            bool) {
  out << "# " << rootName << " completion for " << shell << " is not available in this build\n";
}

}  // namespace viravi::cli
