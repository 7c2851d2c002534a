// A small command-line parser written for viravi: nested commands, persistent
// options, text/list/boolean options, generated help and usage texts, error
// reports with suggestions, and the built-in `help` and `completion` commands.
// It knows nothing of nodes, HTTP or JSON and writes only through the streams
// it is handed, so every text it produces can be checked in-process.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace viravi::cli {

enum class OptionKind { Text, List, Bool };

class Command;

/// One completion candidate: the word itself and an optional one-line description.
struct Candidate {
  std::string value;
  std::string description;
};

/// Supplies the candidates for an option's value, given the command reached
/// (its options already hold what the line gave). Returning every candidate
/// is fine: the caller keeps only those that begin with the typed prefix.
using ValueCompleter = std::function<std::vector<Candidate>(const Command& cmd)>;

/// Supplies the candidates for the next positional argument of a command,
/// given the positional arguments already typed.
using ArgumentCompleter = std::function<std::vector<Candidate>(
    const Command& cmd, const std::vector<std::string>& positional)>;

/// One option of a command. Values live in the record itself; a fresh tree is
/// built for every run, so nothing carries over between runs.
struct Option {
  std::string name;    ///< long name, written after "--"
  char shorthand = 0;  ///< one ASCII character written after "-", or 0 for none
  OptionKind kind = OptionKind::Text;
  std::string help;         ///< one line shown in listings
  std::string defaultText;  ///< fixed at declaration: "" / "[a,b]" / "false"

  std::string text;                ///< current value of a text option
  std::vector<std::string> items;  ///< current value of a list option
  bool flag = false;               ///< current value of a boolean option
  bool givenBefore = false;        ///< list options: set by the first use in a run
  bool given = false;              ///< set whenever the line gives the option a value

  /// Candidates for the value; without one the value is free text and
  /// nothing is offered.
  ValueCompleter completeValue;
};

/// Positional-argument rule checked before a handler runs.
struct ArgRule {
  /// None: any number; Range: lower..upper; Minimum: at least lower;
  /// NoArgs: none at all, failing with "unknown command %q for %q".
  enum class Kind { None, Range, Minimum, NoArgs };
  Kind kind = Kind::None;
  int lower = 0;
  int upper = 0;

  static ArgRule range(int lower, int upper) { return {Kind::Range, lower, upper}; }
  static ArgRule minimum(int lower) { return {Kind::Minimum, lower, 0}; }
  static ArgRule noArgs() { return {Kind::NoArgs, 0, 0}; }
};

/// The output streams of one run, and whom to tell when the run turns out to
/// be a completion request: the hidden completion-request command calls
/// `completionRequest`, when set, before it writes anything, because output
/// that a shell reads is handled otherwise (see io/standard_streams.h).
struct Io {
  std::ostream& out;
  std::ostream& err;
  std::function<void()> completionRequest = {};
};

/// A leaf's action. Receives the command (for its option values and help),
/// the positional arguments in command-line order and the streams; returns
/// the process exit status. A handler reports its own failures; the parser
/// adds nothing after it.
using Handler = std::function<int(Command& cmd, const std::vector<std::string>& args, Io& io)>;

/// Writes the completion script of one shell ("bash", "zsh", "fish" or
/// "powershell") for the tree whose root is named `rootName`; with
/// `withDescriptions` false the script leaves out the commands' one-line
/// descriptions. Set on the root with setCompletionScriptWriter.
using CompletionScriptWriter = std::function<void(
    std::ostream& out, std::string_view shell, std::string_view rootName, bool withDescriptions)>;

/// Builds the hidden completion-request command for `root`, named by the word
/// that invoked it ("__complete" or "__completeNoDesc"). Set on the root with
/// setCompletionRequestCommand; `run` attaches what it builds only in a run
/// whose first command word is one of those two names.
using CompletionRequestFactory =
    std::function<std::unique_ptr<Command>(Command& root, std::string_view invokedAs)>;

class Command {
 public:
  /// `usage` is the usage line ("send <peer_id> <message>"); its first word is the name.
  Command(std::string usage, std::string shortDescription, std::string longDescription = "");
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  /// Attaches a child (kept in attachment order) and returns it.
  Command& add(std::unique_ptr<Command> child);
  /// Convenience: constructs and attaches a child.
  Command& add(std::string usage, std::string shortDescription);

  Command& handler(Handler h);
  Command& args(ArgRule rule);

  /// Declares a local option. `shorthand` 0 means none.
  Command& textOption(std::string name, char shorthand, std::string help,
                      std::string defaultValue = "");
  Command& listOption(std::string name, char shorthand, std::string help);
  Command& boolOption(std::string name, char shorthand, std::string help,
                      bool defaultValue = false);
  /// Declares a text option accepted by this command and every command below it.
  Command& persistentTextOption(std::string name, char shorthand, std::string help,
                                std::string defaultValue = "");

  /// Value lookups by long name: own options first, then ancestors' persistent
  /// options. An unknown name yields an empty value.
  const std::string& text(std::string_view name) const;
  const std::vector<std::string>& list(std::string_view name) const;
  bool flag(std::string_view name) const;

  /// Writes this command's help text (adds the help option first if missing).
  void showHelp(std::ostream& out);
  /// This command's help text, as showHelp writes it.
  std::string helpText() const;
  /// This command's usage text, ending with a line end.
  std::string usageText() const;
  /// Adds the help option ("-h, --help", "help for <name>") to the declared
  /// options unless an accepted option is already named "help".
  void addHelpOption();

  std::string name() const;
  /// Names from the root down, joined by blanks ("viravi group join").
  std::string path() const;
  const Command* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }

  // The parser's internals reach the record through these.
  Command* parent() { return parent_; }
  const Command& root() const;
  Command& root();
  /// The child whose name or one of whose aliases is `word`, or null.
  Command* findChild(std::string_view word) const;
  const std::string& usage() const { return usage_; }
  const std::string& shortDescription() const { return short_; }
  const std::string& longDescription() const { return long_; }
  bool hasHandler() const { return static_cast<bool>(handler_); }
  const Handler& handlerFn() const { return handler_; }
  const ArgRule& argRule() const { return rule_; }
  std::vector<Option>& localOptions() { return options_; }
  const std::vector<Option>& localOptions() const { return options_; }
  std::vector<Option>& persistentOptions() { return persistent_; }
  const std::vector<Option>& persistentOptions() const { return persistent_; }
  bool hidden = false;
  std::vector<std::string> aliases;
  /// Keeps " [flags]" off the full usage line (set on `completion bash`).
  bool disableFlagsInUseLine = false;
  /// The handler gets every argument after the command words untouched: no
  /// option parsing, no help option, no argument-count rule. The hidden
  /// completion-request command needs the half-typed line exactly as typed.
  bool rawArguments = false;
  /// Candidates for positional arguments; none when unset.
  ArgumentCompleter completeArguments;

  /// The root's built-in `help` command, which is never listed as available
  /// nor suggested; null until the run attaches it.
  const Command* helpCommand() const { return helpCommand_; }
  void setHelpCommand(const Command* help) { helpCommand_ = help; }

  /// Root only: the writer the `completion` shell commands call, and the
  /// builder of the hidden completion-request command (see the free setters).
  const CompletionScriptWriter& completionScriptWriter() const { return completionWriter_; }
  void setCompletionScriptWriter(CompletionScriptWriter writer) {
    completionWriter_ = std::move(writer);
  }
  const CompletionRequestFactory& completionRequestFactory() const { return completionRequest_; }
  void setCompletionRequestFactory(CompletionRequestFactory factory) {
    completionRequest_ = std::move(factory);
  }

 private:
  std::string usage_, short_, long_;
  Handler handler_;
  ArgRule rule_;
  std::vector<Option> options_;
  std::vector<Option> persistent_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  const Command* helpCommand_ = nullptr;
  CompletionScriptWriter completionWriter_;
  CompletionRequestFactory completionRequest_;
};

/// Replaces the completion-script writer of the tree below `root`. Without
/// one, each shell command writes a one-line comment saying that no script
/// is available in this build.
void setCompletionScriptWriter(Command& root, CompletionScriptWriter writer);

/// Sets the builder of the hidden completion-request command of `root`.
/// Without one, "__complete" is an unknown command like any other word.
void setCompletionRequestCommand(Command& root, CompletionRequestFactory factory);

/// Runs one command line (the arguments after the program name) against the
/// tree below `root`: completes the tree with the built-in commands, finds
/// the command, parses its options, shows help or runs the handler, and
/// writes every report. Returns the process exit status; on a parser error
/// it has already written the report and the repeated error text.
int run(Command& root, const std::vector<std::string>& args, Io io);

}  // namespace viravi::cli
