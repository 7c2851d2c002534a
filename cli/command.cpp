/*
 * Implements the command tree: how it is put together, how its options are recorded and how it is
 * searched. A command owns its children and points back to its parent, so path and root climb
 * upwards while findChild looks one level down. The setters return the command itself for
 * chaining, but add returns the new child, so a chain goes on from there. Options are only
 * described here; no arguments are parsed.
 */
#include "cli/command.h"

#include <utility>

namespace viravi::cli {
namespace {

// Defaults are kept as text whatever the kind, so a list starts as "[]" and a switch as "true" or
// "false".
Option makeOption(std::string name, char shorthand, OptionKind kind, std::string help,
                  std::string defaultText) {
  return Option{.name = std::move(name),
                .shorthand = shorthand,
                .kind = kind,
                .help = std::move(help),
                .defaultText = std::move(defaultText)};
}

}  // namespace

Command::Command(std::string usage, std::string shortDescription, std::string longDescription)
    : usage_(std::move(usage)),
      short_(std::move(shortDescription)),
      long_(std::move(longDescription)) {}

Command::~Command() = default;

// The child must not be null. The returned reference stays valid as more children are added, since
// the vector moves the owning pointers and not the commands.
Command& Command::add(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::add(std::string usage, std::string shortDescription) {
  return add(std::make_unique<Command>(std::move(usage), std::move(shortDescription)));
}

Command& Command::handler(Handler h) {
  handler_ = std::move(h);
  return *this;
}

Command& Command::args(ArgRule rule) {
  rule_ = rule;
  return *this;
}

// Stores the function without running it; the sections are built anew on each call of
// manualSections.
Command& Command::manual(std::function<std::vector<ManualSection>()> sections) {
  manual_ = std::move(sections);
  return *this;
}

std::vector<ManualSection> Command::manualSections() const {
  // Calling an empty std::function throws, so a command without a manual yields an empty list
  // instead.
  return manual_ ? manual_() : std::vector<ManualSection>{};
}

Command& Command::textOption(std::string name, char shorthand, std::string help,
                             std::string defaultValue) {
  options_.push_back(makeOption(std::move(name), shorthand, OptionKind::Text, std::move(help),
                                std::move(defaultValue)));
  return *this;
}

Command& Command::listOption(std::string name, char shorthand, std::string help) {
  options_.push_back(
      makeOption(std::move(name), shorthand, OptionKind::List, std::move(help), "[]"));
  return *this;
}

Command& Command::boolOption(std::string name, char shorthand, std::string help,
                             bool defaultValue) {
  options_.push_back(makeOption(std::move(name), shorthand, OptionKind::Bool, std::move(help),
                                defaultValue ? "true" : "false"));
  return *this;
}

Command& Command::persistentTextOption(std::string name, char shorthand, std::string help,
                                       std::string defaultValue) {
  // Goes into a list of its own, apart from the options of this command alone.
  persistent_.push_back(makeOption(std::move(name), shorthand, OptionKind::Text, std::move(help),
                                   std::move(defaultValue)));
  return *this;
}

void Command::showHelp(io::Writer& out) const {
  out << helpText();
}

std::string Command::name() const {
  // Without a space find returns npos and substr takes the whole string: "help [command]" gives
  // "help", "bash" stays "bash".
  return usage_.substr(0, usage_.find(' '));
}

std::string Command::path() const {
  // Recursion puts the root first: bash under completion under tool gives "tool completion bash".
  return parent_ == nullptr ? name() : parent_->path() + " " + name();
}

const Command& Command::root() const {
  return parent_ == nullptr ? *this : parent_->root();
}

Command& Command::root() {
  return parent_ == nullptr ? *this : parent_->root();
}

// Checks a child's name and aliases before moving to the next child, so an earlier child's alias
// wins over a later child's name. The tree keeps ownership of the result.
Command* Command::findChild(std::string_view word) const {
  for (const auto& child : children_) {
    if (child->name() == word) return child.get();
    for (const std::string& alias : child->aliases)
      if (alias == word) return child.get();
  }
  return nullptr;
}

}  // namespace viravi::cli
