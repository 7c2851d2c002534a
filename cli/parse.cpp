/*
 * Turns an argument list into a command, its option values and its positional words. searchCommand
 * walks down the tree and takes out each command word it matches; what it leaves is meant for
 * parseOptions, which reads it against the options of the command reached. Each value passes
 * through setOptionValue, which converts it by the option's kind, and checkArgRule judges the
 * number of positional words. Failures come back as message texts in optionals, where an empty
 * optional means success.
 */
#include "cli/parse.h"

#include "cli/csv_record.h"
#include "cli/option_set.h"
#include "cli/suggest.h"
#include "text/quote.h"

namespace viravi::cli {

using text::quote;
using text::quoteByte;
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Null, an unknown option, counts as not Bool, so the command search assumes that it takes a
// value.
bool isBoolOption(const Option* o) {
  return o != nullptr && o->kind == OptionKind::Bool;
}

/// Whether `arg`, met during the command search, takes the next argument as its value.
bool takesNextArgument(const OptionSet& options, std::string_view arg) {
  // With "=" the value is part of the same argument.
  if (arg.find('=') != std::string_view::npos) return false;
  if (startsWith(arg, "--")) return !isBoolOption(options.byName(arg.substr(2)));
  // Just a single letter such as -n can claim the next argument here; -nfoo carries its value
  // along.
  return arg.size() == 2 && arg[0] == '-' && !isBoolOption(options.byShorthand(arg[1]));
}

// Accepts these spellings alone: "yes", "tRUE" or an empty text give no value, which the caller
// reports as an error.
std::optional<bool> parseBool(std::string_view text) {
  for (const std::string_view t : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == t) return true;
  for (const std::string_view f : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == f) return false;
  return std::nullopt;
}

std::string optionDisplayName(const Option& o) {
  std::string name;
  if (o.shorthand != 0) name.append("-").append(1, o.shorthand).append(", ");
  return name.append("--").append(o.name);
}

/// Reads one option argument at a time, taking values from the arguments that follow.
class OptionReader {
 public:
  // Keeps references, so the options and the arguments must outlive the reader.
  OptionReader(const OptionSet& options, const std::vector<std::string>& args)
      : options_(options), args_(args) {}

  ParseResult run() {
    ParseResult result{Values(options_), {}, std::nullopt};
    // Points into the local result, so the read methods may be called during run() only.
    values_ = &result.values;
    while (next_ < args_.size()) {
      // next_ moves on before the argument is read, so that a reader finds a possible value at
      // args_[next_].
      const std::string& arg = args_[next_++];
      // An empty argument and a lone "-" are positional. Reading goes on after them, so options
      // may follow positional words.
      if (arg.size() < 2 || arg[0] != '-') {
        result.positional.push_back(arg);
      } else if (arg == "--") {
        // Whatever follows "--" is taken over unread, even when it looks like an option.
        result.positional.insert(result.positional.end(),
                                 args_.begin() + static_cast<std::ptrdiff_t>(next_), args_.end());
        break;
      } else {
        result.error = arg[1] == '-' ? readLong(arg) : readShortGroup(arg);
        if (result.error) break;
      }
    }
    return result;
  }

 private:
  std::optional<std::string> readLong(const std::string& arg) {
    const std::string_view body = std::string_view(arg).substr(2);
    // run() has already handled a bare "--", so body has a first character.
    if (body[0] == '-' || body[0] == '=') return "bad flag syntax: " + arg;
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const Option* option = options_.byName(name);
    if (option == nullptr) return "unknown flag: --" + std::string(name);
    // Splits at the first "=" only: --a=b=c sets a to "b=c", and --a= passes on an empty value.
    if (eq != std::string_view::npos)
      return setOptionValue(*values_, *option, std::string(body.substr(eq + 1)));
    // A Bool option never takes the next argument: in "--color false" the word false becomes
    // positional.
    if (option->kind == OptionKind::Bool) return setOptionValue(*values_, *option, "true");
    // The next argument is the value whatever it looks like, even "--".
    if (next_ < args_.size()) return setOptionValue(*values_, *option, args_[next_++]);
    return "flag needs an argument: " + arg;
  }

  // Reads letters until one takes a value. With v a Bool and n a text option, -vn5 sets v to true
  // and n to "5". Values set before an error stay set.
  std::optional<std::string> readShortGroup(const std::string& arg) {
    std::string_view group = std::string_view(arg).substr(1);
    while (!group.empty()) {
      // A rest that begins with "test." ends the argument without an error and sets nothing more.
      if (startsWith(group, "test.")) return std::nullopt;
      const char ch = group[0];
      const Option* option = options_.byShorthand(ch);
      if (option == nullptr) {
        // The message shows the rest still unread: for -vxy with x unknown it says "in -xy".
        return "unknown shorthand flag: " + quoteByte(ch) + " in -" + std::string(group);
      }
      std::string value;
      // "=" separates only when something follows it: -n=5 gives "5", while -n= gives a text
      // option "=" itself.
      if (group.size() > 2 && group[1] == '=') {
        value = group.substr(2);
        group = {};
      } else if (option->kind == OptionKind::Bool) {
        value = "true";
        group.remove_prefix(1);
      } else if (group.size() > 1) {
        value = group.substr(1);
        group = {};
      } else if (next_ < args_.size()) {
        value = args_[next_++];
        group = {};
      } else {
        return "flag needs an argument: " + quoteByte(ch) + " in -" + std::string(group);
      }
      if (auto error = setOptionValue(*values_, *option, value)) return error;
    }
    return std::nullopt;
  }

  const OptionSet& options_;
  const std::vector<std::string>& args_;
  Values* values_ = nullptr;
  std::size_t next_ = 0;
};

/// A root with children and no argument-count rule of its own takes no
/// positional word before its options: such a word is an unknown command.
bool rootRejectsWord(const Command& root) {
  return !root.children().empty() && root.argRule().kind == ArgRule::Kind::None;
}

}  // namespace

// Returns args.size() when there is no command word. With the help option omitted, an undeclared
// --help counts as an unknown option and so claims the argument after it.
std::size_t firstCommandWord(const Command& cmd, const std::vector<std::string>& args) {
  const OptionSet options(cmd, HelpOption::Omitted);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.empty()) continue;
    if (arg[0] != '-') return i;
    // Skips the value, so that in "--server note" the word note is not taken for a command.
    if (takesNextArgument(options, arg)) ++i;
  }
  return args.size();
}

SearchResult searchCommand(Command& root, std::vector<std::string> args) {
  Command* current = &root;
  for (;;) {
    current->declareChildren();
    // Starts over at each level, because a child may accept options its parent does not know. If
    // --server takes a value, "--server x note append n-1" ends at append with "--server x n-1"
    // left.
    const std::size_t word = firstCommandWord(*current, args);
    if (word == args.size()) break;
    Command* child = current->findChild(args[word]);
    if (child == nullptr) {
      if (current == &root && rootRejectsWord(root)) {
        // This reference outlasts the move below, since moving a vector hands over its elements in
        // place.
        const std::string& typed = args[word];
        return {current, std::move(args),
                "unknown command " + quote(typed) + " for " + quote(root.path()) +
                    suggestionBlock(root, typed)};
      }
      // Below the root, an unmatched word stays in the arguments as a positional one.
      break;
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(word));
    current = child;
  }
  return {current, std::move(args), std::nullopt};
}

ParseResult parseOptions(const Command& cmd, const std::vector<std::string>& args) {
  const OptionSet options(cmd, HelpOption::Included);
  return OptionReader(options, args).run();
}

std::optional<std::string> setOptionValue(Values& values, const Option& option,
                                          const std::string& value) {
  std::optional<std::string> cause;
  switch (option.kind) {
    case OptionKind::Text:
      // Values are stored under the long name, so -s and --server set the same entry.
      values.setText(option.name, value);
      break;
    case OptionKind::Bool:
      if (const auto parsed = parseBool(value)) {
        values.setFlag(option.name, *parsed);
      } else {
        cause = "strconv.ParseBool: parsing " + quote(value) + ": invalid syntax";
      }
      break;
    case OptionKind::List: {
      std::vector<std::string> items;
      cause = readCsvRecord(value, items);
      // Items are added only if the whole record could be read.
      if (!cause) values.addItems(option.name, std::move(items));
      break;
    }
  }
  if (!cause) return std::nullopt;
  return "invalid argument " + quote(value) + " for " + quote(optionDisplayName(option)) +
         " flag: " + *cause;
}

std::optional<std::string> checkArgRule(const Command& cmd,
                                        const std::vector<std::string>& positional) {
  const ArgRule& rule = cmd.argRule();
  const auto n = static_cast<long long>(positional.size());
  switch (rule.kind) {
    case ArgRule::Kind::None:
      // Without a rule any number of words passes.
      return std::nullopt;
    case ArgRule::Kind::Range:
      if (n >= rule.lower && n <= rule.upper) return std::nullopt;
      return "accepts between " + std::to_string(rule.lower) + " and " +
             std::to_string(rule.upper) + " arg(s), received " + std::to_string(n);
    case ArgRule::Kind::Minimum:
      if (n >= rule.lower) return std::nullopt;
      return "requires at least " + std::to_string(rule.lower) + " arg(s), only received " +
             std::to_string(n);
    case ArgRule::Kind::NoArgs:
      if (n == 0) return std::nullopt;
      // A count other than zero means that positional[0] exists.
      return "unknown command " + quote(positional[0]) + " for " + quote(cmd.path());
  }
  return std::nullopt;
}

}  // namespace viravi::cli
