#include "cli/command.h"

#include <ostream>

#include "cli/option_set.h"

namespace viravi::cli {
namespace {

Option makeOption(std::string name, char shorthand, OptionKind kind, std::string help,
                  std::string defaultText) {
  Option o;
  o.name = std::move(name);
  o.shorthand = shorthand;
  o.kind = kind;
  o.help = std::move(help);
  o.defaultText = std::move(defaultText);
  return o;
}

Option makeTextOption(std::string name, char shorthand, std::string help, std::string def) {
  Option o = makeOption(std::move(name), shorthand, OptionKind::Text, std::move(help), def);
  o.text = std::move(def);
  return o;
}

const std::string kEmptyText;
const std::vector<std::string> kEmptyList;

}  // namespace

Command::Command(std::string usage, std::string shortDescription, std::string longDescription)
    : usage_(std::move(usage)),
      short_(std::move(shortDescription)),
      long_(std::move(longDescription)) {}

Command::~Command() = default;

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

Command& Command::textOption(std::string name, char shorthand, std::string help,
                             std::string defaultValue) {
  options_.push_back(
      makeTextOption(std::move(name), shorthand, std::move(help), std::move(defaultValue)));
  return *this;
}

Command& Command::listOption(std::string name, char shorthand, std::string help) {
  options_.push_back(
      makeOption(std::move(name), shorthand, OptionKind::List, std::move(help), "[]"));
  return *this;
}

Command& Command::boolOption(std::string name, char shorthand, std::string help,
                             bool defaultValue) {
  Option o = makeOption(std::move(name), shorthand, OptionKind::Bool, std::move(help),
                        defaultValue ? "true" : "false");
  o.flag = defaultValue;
  options_.push_back(std::move(o));
  return *this;
}

Command& Command::persistentTextOption(std::string name, char shorthand, std::string help,
                                       std::string defaultValue) {
  persistent_.push_back(
      makeTextOption(std::move(name), shorthand, std::move(help), std::move(defaultValue)));
  return *this;
}

const std::string& Command::text(std::string_view name) const {
  const Option* o = findOption(*this, name);
  return o != nullptr && o->kind == OptionKind::Text ? o->text : kEmptyText;
}

const std::vector<std::string>& Command::list(std::string_view name) const {
  const Option* o = findOption(*this, name);
  return o != nullptr && o->kind == OptionKind::List ? o->items : kEmptyList;
}

bool Command::flag(std::string_view name) const {
  const Option* o = findOption(*this, name);
  return o != nullptr && o->kind == OptionKind::Bool && o->flag;
}

void Command::addHelpOption() {
  if (findOption(*this, "help") != nullptr) return;
  const char shorthand = findShorthand(*this, 'h') == nullptr ? 'h' : 0;
  boolOption("help", shorthand, "help for " + name());
}

void Command::showHelp(std::ostream& out) {
  addHelpOption();
  out << helpText();
}

std::string Command::name() const {
  return usage_.substr(0, usage_.find(' '));
}

std::string Command::path() const {
  return parent_ == nullptr ? name() : parent_->path() + " " + name();
}

const Command& Command::root() const {
  return parent_ == nullptr ? *this : parent_->root();
}

Command& Command::root() {
  return parent_ == nullptr ? *this : parent_->root();
}

Command* Command::findChild(std::string_view word) const {
  for (const auto& child : children_) {
    if (child->name() == word) return child.get();
    for (const std::string& alias : child->aliases)
      if (alias == word) return child.get();
  }
  return nullptr;
}

void setCompletionScriptWriter(Command& root, CompletionScriptWriter writer) {
  root.setCompletionScriptWriter(std::move(writer));
}

void setCompletionRequestCommand(Command& root, CompletionRequestFactory factory) {
  root.setCompletionRequestFactory(std::move(factory));
}

}  // namespace viravi::cli
