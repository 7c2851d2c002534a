/*
 * Builds the usage and help texts of a command as plain strings. Command::helpText puts the
 * description before Command::usageText, which joins the usage lines, aliases, listed children and
 * option sections in a fixed order. Which children and lines appear rests on isAvailable and
 * hasAvailableChildren, which call each other down the tree. The sorting, default and description
 * helpers stand outside the unnamed namespace so that other listings can show the same content.
 */
#include "cli/help.h"

#include <algorithm>

#include "cli/option_set.h"
#include "text/quote.h"
#include "text/unicode.h"

namespace viravi::cli {

using text::quote;
namespace unicode = text::unicode;
namespace {

// The narrowest name column. With the two blanks before a name and the one after it, descriptions
// start after 14 characters unless a longer name widens the column.
constexpr std::size_t kMinNameWidth = 11;

/// Sorts keeping equal items in their order. A listing holds a handful of
/// items, which an insertion sort orders with less code to load and no
/// buffer to allocate, on every run that shows a help text.
template <typename T, typename Less>
void sortStably(std::vector<T>& items, Less less) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    T item = items[i];
    std::size_t j = i;
    // The item was copied out first because this shift overwrites its slot. Stopping at the first
    // neighbour that is not greater keeps equal items in order, so `less` must be strict.
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// Pads by runes, not bytes, so a two-byte letter counts once. Text wider than `width` is kept
// whole.
void appendPadded(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t count = unicode::runeCount(text);
  out.append(text);
  if (count < width) out.append(width - count, ' ');
}

// A default that says nothing is left out: empty text, "[]" or "false". Text defaults are quoted;
// list and bool defaults leave the switch and are shown as they stand.
std::string defaultSuffix(const Option& o) {
  switch (o.kind) {
    case OptionKind::Text:
      return o.defaultText.empty() ? "" : " (default " + quote(o.defaultText) + ")";
    case OptionKind::List:
      if (o.defaultText == "[]") return "";
      break;
    case OptionKind::Bool:
      if (o.defaultText == "false") return "";
      break;
  }
  return std::string(" (default ").append(o.defaultText).append(")");
}

// Both openings are eight characters long, "  -o, --" and six blanks with "--", so long names line
// up whether or not there is a shorthand.
std::string leftPart(const Option& o) {
  std::string left;
  if (o.shorthand != 0)
    left.append("  -").append(1, o.shorthand).append(", --");
  else
    left.append("      --");
  left.append(o.name);
  const std::string_view word = kindWord(o.kind);
  if (!word.empty()) left.append(" ").append(word);
  return left;
}

/// Line ends inside a help text continue under the help column.
std::string indentContinuations(const std::string& text, std::size_t column) {
  std::string out;
  for (const char ch : text) {
    out += ch;
    if (ch == '\n') out.append(column, ' ');
  }
  return out;
}

// The trailing line end is trimmed because whatever follows brings its own.
std::string section(const char* title, const std::vector<const Option*>& options) {
  const std::string lines = optionLines(options);
  return std::string("\n\n") + title + "\n" + std::string(unicode::trimRightSpace(lines));
}

// Measures all children, so one that is not listed can still widen the column.
std::size_t nameWidth(const Command& cmd) {
  std::size_t width = kMinNameWidth;
  for (const auto& child : cmd.children()) width = std::max(width, child->name().size());
  return width;
}

std::string availableCommands(const Command& cmd) {
  std::string out = "\n\nAvailable Commands:";
  const std::size_t width = nameWidth(cmd);
  for (const Command* child : listedChildren(cmd)) {
    out += "\n  ";
    appendPadded(out, child->name(), width);
    out.append(" ").append(child->shortDescription());
  }
  return out;
}

std::string nameAndAliases(const Command& cmd) {
  std::string out(cmd.name());
  for (const std::string& alias : cmd.aliases) out += ", " + alias;
  return out;
}

}  // namespace

std::string_view kindWord(OptionKind kind) {
  switch (kind) {
    case OptionKind::Text:
      return "string";
    case OptionKind::List:
      return "strings";
    case OptionKind::Bool:
      return "";
  }
  return "";
}

std::string optionHelp(const Option& o) {
  return std::string(o.help).append(defaultSuffix(o));
}

std::vector<const Option*> sortedByName(std::vector<const Option*> options) {
  sortStably(options, [](const Option* a, const Option* b) { return a->name < b->name; });
  return options;
}

// A long description of nothing but white space still wins over the short one. The result is a
// view and must not outlive the text behind it.
std::string_view helpDescription(const Command& cmd) {
  return unicode::trimRightSpace(cmd.longDescription().empty() ? cmd.shortDescription()
                                                               : cmd.longDescription());
}

std::vector<std::string> usageLines(const Command& cmd, HelpOption help) {
  std::vector<std::string> lines;
  if (cmd.hasHandler()) lines.push_back(fullUsageLine(cmd, help));
  if (hasAvailableChildren(cmd)) lines.push_back(cmd.path() + " [command]");
  return lines;
}

std::vector<const Command*> listedChildren(const Command& cmd) {
  std::vector<const Command*> listed;
  // The built-in `help` fails isAvailable, so it is let in by name; a hidden child of that name is
  // listed too.
  for (const auto& child : cmd.children())
    if (isAvailable(*child) || child->name() == "help") listed.push_back(child.get());
  sortStably(listed, [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return listed;
}

bool hasAvailableChildren(const Command& cmd) {
  // Children declared on demand include an available one; asking must not
  // declare them (a root's help text asks it of every command it lists).
  if (cmd.childrenPending()) return true;
  return std::any_of(cmd.children().begin(), cmd.children().end(),
                     [](const auto& child) { return isAvailable(*child); });
}

// A command without a handler counts through its descendants: a group whose subcommands are all
// hidden is itself unavailable. The built-in help is recognised by address, not by name.
bool isAvailable(const Command& cmd) {
  if (cmd.hidden) return false;
  if (cmd.parent() != nullptr && cmd.parent()->helpCommand() == &cmd) return false;
  return cmd.hasHandler() || hasAvailableChildren(cmd);
}

// For example, usage "run FILE" under the path "tool" gives "tool run FILE [flags]" if an option
// is accepted.
std::string fullUsageLine(const Command& cmd, HelpOption help) {
  std::string line = cmd.parent() == nullptr ? std::string() : cmd.parent()->path() + " ";
  line.append(cmd.usage());
  if (!cmd.disableFlagsInUseLine && !OptionSet(cmd, help).empty() &&
      line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string optionLines(std::vector<const Option*> options) {
  options = sortedByName(std::move(options));
  std::vector<std::string> lefts;
  std::size_t widest = 0;
  for (const Option* o : options) {
    lefts.push_back(leftPart(*o));
    widest = std::max(widest, lefts.back().size());
  }
  // Three blanks follow the widest left part. With "  -o, --name string" (19) and "      --all"
  // (11) the help column is 22, so they get 3 and 11 blanks. The subtraction below cannot wrap,
  // since no left part exceeds `widest`.
  const std::size_t helpColumn = widest + 3;
  std::string out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    out += lefts[i];
    out.append(helpColumn - lefts[i].size(), ' ');
    out += indentContinuations(optionHelp(*options[i]), helpColumn);
    out += '\n';
  }
  return out;
}

// Each optional part opens with its own blank line instead of ending with one, so a missing part
// leaves no gap and a single line end closes the text.
std::string Command::usageText(HelpOption help) const {
  std::string out = "Usage:";
  const bool listsChildren = hasAvailableChildren(*this);
  for (const std::string& line : usageLines(*this, help)) out += "\n  " + line;
  if (!aliases.empty()) out += "\n\nAliases:\n  " + nameAndAliases(*this);
  if (listsChildren) out += availableCommands(*this);
  const OptionSet options(*this, help);
  if (!options.local().empty()) out += section("Flags:", options.local());
  if (!options.inherited().empty()) out += section("Global Flags:", options.inherited());
  if (listsChildren)
    out += "\n\nUse \"" + path() + " [command] --help\" for more information about a command.";
  out += '\n';
  return out;
}

std::string Command::helpText() const {
  const std::string_view trimmed = helpDescription(*this);
  std::string out;
  if (!trimmed.empty()) out.append(trimmed).append("\n\n");
  // Asks for any child, not an available one, so a command with only hidden children still shows
  // its usage text.
  if (hasHandler() || !children().empty()) out += usageText();
  return out;
}

}  // namespace viravi::cli
