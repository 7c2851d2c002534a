// A small command-line parser written for viravi: nested commands, persistent
// options, text/list/boolean options, generated help and usage texts, error
// reports with suggestions, and the built-in `help` and `completion` commands.
// It knows nothing of nodes, HTTP or JSON and writes only through the streams
// it is handed, so every text it produces can be checked in-process.
//
// Three things are kept apart: a Command is the declaration of a command
// (usage, descriptions, options, argument rule, handler, children); the
// Values of one run are what its command line gave, handed to the handler
// and never written into the declaration; a Program is the root with the
// settings only the root has (program.h).
#pragma once

#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/writer.h"

namespace viravi::cli {

enum class OptionKind { Text, List, Bool };

class Command;
class Values;

/// One completion candidate: the word itself and an optional one-line description.
struct Candidate {
  std::string value;
  std::string description;
};

/// Supplies the candidates for an option's value, given the values the line
/// parsed so far. Returning every candidate is fine: the caller keeps only
/// those that begin with the typed prefix.
using ValueCompleter = std::function<std::vector<Candidate>(const Values& parsed)>;

/// Supplies the candidates for the next positional argument of a command,
/// given the values parsed so far and the positional arguments already typed.
using ArgumentCompleter = std::function<std::vector<Candidate>(
    const Values& parsed, const std::vector<std::string>& positional)>;

/// A text that outlives every command: only a constant expression can make one.
class StaticText : public std::string_view {
 public:
  constexpr StaticText() = default;
  consteval StaticText(const char* literal)  // NOLINT(google-explicit-constructor)
      : std::string_view(literal) {}
};

/// A text handed to a declaration: a StaticText, which the command views
/// without copying it, or a text made at run time, which the command keeps.
class Text {
 public:
  consteval Text(const char* literal)  // NOLINT(google-explicit-constructor)
      : Text(StaticText(literal)) {}
  constexpr Text(StaticText text) : fixed_(text) {}  // NOLINT(google-explicit-constructor)
  Text(std::string made)                             // NOLINT(google-explicit-constructor)
      : made_(std::move(made)) {}

 private:
  friend class Command;
  std::string_view fixed_;
  /// Empty for a StaticText. Not a plain string: a constant construction
  /// cannot leave a string's view of its own buffer behind.
  std::optional<std::string> made_;
};

/// The declaration of one option; what a run gives it lives in Values. Its
/// texts belong to the command that declares it (or to an OptionSet, for the
/// help option).
struct Option {
  std::string_view name;  ///< long name, written after "--"
  char shorthand = 0;     ///< one ASCII character written after "-", or 0 for none
  OptionKind kind = OptionKind::Text;
  std::string_view help;  ///< one line shown in listings
  /// The value before the line gives one, as listings show it: the text of a
  /// text option, "[]" for a list option, "true" or "false" for a boolean.
  std::string_view defaultText;
  /// Candidates for the value; without one the value is free text and
  /// nothing is offered.
  ValueCompleter completeValue = {};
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

/// The output writers of one run, and whom to tell when the run turns out to
/// be a completion request: the hidden completion-request command calls
/// `completionRequest`, when set, before it writes anything, because output
/// that a shell reads is handled otherwise (see io/standard_streams.h). Whoever
/// writes a message to `err` flushes it after the message, so that it reaches
/// its reader at once, before anything the run writes to `out` later.
struct Io {
  io::Writer& out;
  io::Writer& err;
  std::function<void()> completionRequest = {};
};

/// What a handler is given: the command the run reached, the option values
/// its line gave (defaults for the others), and the positional arguments in
/// command-line order.
struct Invocation {
  Command& command;
  const Values& values;
  const std::vector<std::string>& args;
};

/// A leaf's action: returns the process exit status. A handler reports its
/// own failures; the parser adds nothing after it.
using Handler = std::function<int(const Invocation& call, Io& io)>;

/// One entry of a manual-page section: an optional tag, set in bold on a line
/// of its own (a command to type, a line the program writes), and its text
/// in the form of long descriptions: paragraphs separated by blank lines,
/// lines to be kept as they are beginning with a tab.
struct ManualEntry {
  std::string tag;
  std::string text;
};

/// A section of a command's manual page beyond what its help text says.
struct ManualSection {
  std::string title;  ///< "EXAMPLES"
  std::vector<ManualEntry> entries;
};

/// One invocation a manual page shows: the words after the program's name,
/// and one line saying what it does.
struct Example {
  std::vector<std::string_view> words;
  std::string_view what = {};
};

/// What a command's manual page says beyond its help text.
struct ManualNotes {
  std::string_view about = {};  ///< paragraphs on what it is for, blank lines between them
  std::vector<Example> examples = {};
  /// A reply the first example might get, from which a page writer renders
  /// the command's output on its page; leaves only.
  std::string_view sampleReply = {};
};

/// Makes a command's notes when a page is written. A function, not a
/// constant: the texts then sit in code, and start-up relocates none of them.
using ManualNotesMaker = ManualNotes (*)();

/// Whether the options of a command include the help option "-h, --help".
/// The command a run reaches accepts it; the command search, which only
/// passes through commands, does not know it, and the root's usage shown
/// after an unknown help topic leaves it out.
enum class HelpOption { Included, Omitted };

class Command {
 public:
  /// `usage` is the usage line ("send <peer_id> <message>"); its first word is the name.
  Command(Text usage, Text shortDescription, Text longDescription = "");
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  /// Attaches a child (kept in attachment order) and returns it.
  Command& add(std::unique_ptr<Command> child);
  /// Convenience: constructs and attaches a child.
  Command& add(Text usage, Text shortDescription);

  /// Sets what declares this command's children at declareChildren(), so
  /// that a run which never goes below the command does not build them.
  /// Until then the command counts as having an available child, without
  /// running `declare`: `declare` must attach at least one, with a handler
  /// and not hidden.
  Command& childrenOnDemand(std::function<void(Command&)> declare);
  /// Runs what childrenOnDemand set, once: the step every search, listing or
  /// walk below this command takes before it reads children().
  Command& declareChildren();
  /// Whether children declared on demand are still to be declared.
  bool childrenPending() const { return static_cast<bool>(declareChildren_); }

  Command& handler(Handler h);
  Command& args(ArgRule rule);
  /// Sets what makes the sections its manual page has beyond what its help
  /// text says (what the command does on the wire, what it prints). Called
  /// only when a page is written, so a run pays nothing for them.
  Command& manual(std::function<std::vector<ManualSection>()> sections);
  /// Sets what makes the notes of its manual page.
  Command& manualNotes(ManualNotesMaker notes);

  /// Declares a local option. `shorthand` 0 means none.
  Command& textOption(Text name, char shorthand, Text help, Text defaultValue = "");
  Command& listOption(Text name, char shorthand, Text help);
  Command& boolOption(Text name, char shorthand, Text help, bool defaultValue = false);
  /// Declares a text option accepted by this command and every command below it.
  Command& persistentTextOption(Text name, char shorthand, Text help, Text defaultValue = "");

  /// Writes this command's help text.
  void showHelp(io::Writer& out) const;
  /// This command's help text, as showHelp writes it: the help option included.
  std::string helpText() const;
  /// This command's usage text, ending with a line end.
  std::string usageText(HelpOption help = HelpOption::Included) const;

  /// The usage line's first word.
  std::string_view name() const { return name_; }
  /// Names from the root down, joined by blanks ("viravi group join").
  std::string path() const;
  const Command* parent() const { return parent_; }
  /// The children declared so far; asked for while childrenPending(), a
  /// logic error (std::logic_error), as it would hide the pending ones.
  const std::vector<std::unique_ptr<Command>>& children() const;

  const Command& root() const;
  Command& root();
  /// The child whose name or one of whose aliases is `word`, or null.
  Command* findChild(std::string_view word) const;
  std::string_view usage() const { return usage_; }
  std::string_view shortDescription() const { return short_; }
  std::string_view longDescription() const { return long_; }
  bool hasHandler() const { return static_cast<bool>(handler_); }
  const Handler& handlerFn() const { return handler_; }
  /// The sections set by manual(); none when unset.
  std::vector<ManualSection> manualSections() const;
  /// The notes that manualNotes() set the maker of; none when unset.
  ManualNotes manualNotes() const { return notes_ ? notes_() : ManualNotes{}; }
  const ArgRule& argRule() const { return rule_; }
  /// The declared local options, in declaration order; changeable while the
  /// tree is built (to give an option its completer).
  std::vector<Option>& localOptions() { return options_; }
  const std::vector<Option>& localOptions() const { return options_; }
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

  /// The built-in `help` command among this command's children, which is
  /// never listed as available nor suggested; null until a run attaches it
  /// to the root.
  const Command* helpCommand() const { return helpCommand_; }
  void setHelpCommand(const Command* help) { helpCommand_ = help; }

 private:
  /// The text itself, kept in made_ when it was made at run time.
  std::string_view keep(Text text);
  /// An option whose texts this command keeps as keep() does.
  Option declared(Text name, char shorthand, OptionKind kind, Text help, Text defaultText);

  /// The texts made at run time that this command's views refer to; a list,
  /// so that a text never moves once it is viewed.
  std::forward_list<std::string> made_;
  std::string_view usage_, short_, long_;
  std::string_view name_;
  Handler handler_;
  std::function<std::vector<ManualSection>()> manual_;
  ManualNotesMaker notes_ = nullptr;
  ArgRule rule_;
  std::vector<Option> options_;
  std::vector<Option> persistent_;
  std::function<void(Command&)> declareChildren_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  const Command* helpCommand_ = nullptr;
};

/// Declares every command below `cmd`, for a walk of the whole tree.
void declareTree(Command& cmd);

}  // namespace viravi::cli
