/*
 * Builds and walks the tree of commands. Each command owns its children and points back to its
 * parent, which is how path and root climb upwards. Texts made at run time are stored in the
 * command through keep, and the rest of the class works on views of them. Children may be declared
 * late: childrenOnDemand stores a function, declareChildren runs it once, and until then
 * children() refuses to answer.
 */
#include "cli/command.h"

#include <stdexcept>
#include <utility>

namespace viravi::cli {

// The name is the usage up to its first space: "help [command]" gives "help". Without a space,
// find returns npos and substr keeps the whole usage. name_ is cut from usage_, so usage_ has to
// be initialised before it.
Command::Command(Text usage, Text shortDescription, Text longDescription)
    : usage_(keep(std::move(usage))),
      short_(keep(std::move(shortDescription))),
      long_(keep(std::move(longDescription))),
      name_(usage_.substr(0, usage_.find(' '))) {}

Command::~Command() = default;

// A fixed text is passed on without a copy. A made one is moved into made_, where adding more at
// the front leaves earlier strings in place, so views of them hold as long as the command does.
std::string_view Command::keep(Text text) {
  if (!text.made_) return text.fixed_;
  made_.push_front(std::move(*text.made_));
  return made_.front();
}

// The returned reference survives later additions: the vector may move its pointers, but not the
// commands they own.
Command& Command::add(std::unique_ptr<Command> child) {
  declareChildren();  // children declared on demand come first
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::add(Text usage, Text shortDescription) {
  return add(std::make_unique<Command>(std::move(usage), std::move(shortDescription)));
}

Command& Command::childrenOnDemand(std::function<void(Command&)> declare) {
  declareChildren_ = std::move(declare);
  return *this;
}

Command& Command::declareChildren() {
  if (declareChildren_) {
    // The function is taken out and the member cleared before the call, because declaring children
    // calls add, which comes back here. With the member still set, that would recurse without end.
    const std::function<void(Command&)> declare = std::move(declareChildren_);
    declareChildren_ = nullptr;
    declare(*this);
  }
  return *this;
}

const std::vector<std::unique_ptr<Command>>& Command::children() const {
  // An exception instead of an empty list, so that a forgotten declareChildren shows up at once.
  if (declareChildren_)
    throw std::logic_error("cli: the children of \"" + path() + "\" are not declared yet");
  return children_;
}

void declareTree(Command& cmd) {
  for (const auto& child : cmd.declareChildren().children()) declareTree(*child);
}

Command& Command::handler(Handler h) {
  handler_ = std::move(h);
  return *this;
}

Command& Command::args(ArgRule rule) {
  rule_ = rule;
  return *this;
}

Command& Command::manual(std::function<std::vector<ManualSection>()> sections) {
  manual_ = std::move(sections);
  return *this;
}

Command& Command::manualNotes(ManualNotesMaker notes) {
  notes_ = notes;
  return *this;
}

std::vector<ManualSection> Command::manualSections() const {
  return manual_ ? manual_() : std::vector<ManualSection>{};
}

Option Command::declared(Text name, char shorthand, OptionKind kind, Text help, Text defaultText) {
  return Option{.name = keep(std::move(name)),
                .shorthand = shorthand,
                .kind = kind,
                .help = keep(std::move(help)),
                .defaultText = keep(std::move(defaultText))};
}

Command& Command::textOption(Text name, char shorthand, Text help, Text defaultValue) {
  options_.push_back(declared(std::move(name), shorthand, OptionKind::Text, std::move(help),
                              std::move(defaultValue)));
  return *this;
}

Command& Command::listOption(Text name, char shorthand, Text help) {
  // The caller gives no default for a list; its default text is the fixed "[]".
  options_.push_back(declared(std::move(name), shorthand, OptionKind::List, std::move(help), "[]"));
  return *this;
}

Command& Command::boolOption(Text name, char shorthand, Text help, bool defaultValue) {
  options_.push_back(declared(std::move(name), shorthand, OptionKind::Bool, std::move(help),
                              defaultValue ? Text("true") : Text("false")));
  return *this;
}

Command& Command::persistentTextOption(Text name, char shorthand, Text help, Text defaultValue) {
  persistent_.push_back(declared(std::move(name), shorthand, OptionKind::Text, std::move(help),
                                 std::move(defaultValue)));
  return *this;
}

void Command::showHelp(io::Writer& out) const {
  out << helpText();
}

// Joins the names from the root down, for example "tool completion bash".
std::string Command::path() const {
  if (parent_ == nullptr) return std::string(name());
  std::string path = parent_->path();
  return path.append(" ").append(name());
}

const Command& Command::root() const {
  return parent_ == nullptr ? *this : parent_->root();
}

Command& Command::root() {
  return parent_ == nullptr ? *this : parent_->root();
}

// Children are tried in order, each by name and then by aliases, so an earlier child's alias wins
// over a later child's name. Undeclared children make children() throw.
Command* Command::findChild(std::string_view word) const {
  for (const auto& child : children()) {
    if (child->name() == word) return child.get();
    for (const std::string& alias : child->aliases)
      if (alias == word) return child.get();
  }
  return nullptr;
}

}  // namespace viravi::cli
