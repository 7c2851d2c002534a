#include "cli/option_set.h"

#include <algorithm>

namespace viravi::cli {
namespace {

bool containsName(const std::vector<const Option*>& set, std::string_view name) {
  return std::any_of(set.begin(), set.end(), [&](const Option* o) { return o->name == name; });
}

void addUnique(std::vector<const Option*>& set, const std::vector<const Option*>& options,
               const std::vector<const Option*>* exclude = nullptr) {
  for (const Option* o : options) {
    if (containsName(set, o->name)) continue;
    if (exclude != nullptr && containsName(*exclude, o->name)) continue;
    set.push_back(o);
  }
}

std::vector<const Option*> pointersTo(const std::vector<Option>& options) {
  std::vector<const Option*> pointers;
  pointers.reserve(options.size());
  for (const Option& o : options) pointers.push_back(&o);
  return pointers;
}

}  // namespace

OptionSet::OptionSet(const Command& cmd, HelpOption help) {
  const std::vector<const Option*> declared = pointersTo(cmd.localOptions());
  const std::vector<const Option*> own = pointersTo(cmd.persistentOptions());
  std::vector<const Option*> ancestors;
  for (const Command* c = cmd.parent(); c != nullptr; c = c->parent())
    for (const Option& o : c->persistentOptions()) ancestors.push_back(&o);

  std::vector<const Option*> declaredAndHelp = declared;
  if (help == HelpOption::Included) {
    std::vector<const Option*> others = declared;
    others.insert(others.end(), own.begin(), own.end());
    others.insert(others.end(), ancestors.begin(), ancestors.end());
    if (!containsName(others, "help")) {
      const bool hTaken = std::any_of(others.begin(), others.end(),
                                      [](const Option* o) { return o->shorthand == 'h'; });
      helpText_ = std::string("help for ").append(cmd.name());
      help_ = Option{.name = "help",
                     .shorthand = hTaken ? '\0' : 'h',
                     .kind = OptionKind::Bool,
                     .help = helpText_,
                     .defaultText = "false"};
      declaredAndHelp.push_back(&help_);
    }
  }

  all_ = declaredAndHelp;
  all_.insert(all_.end(), own.begin(), own.end());
  all_.insert(all_.end(), ancestors.begin(), ancestors.end());
  addUnique(local_, declaredAndHelp);
  addUnique(local_, own);
  addUnique(inherited_, ancestors, &local_);
}

const Option* OptionSet::byName(std::string_view name) const {
  for (const Option* o : all_)
    if (o->name == name) return o;
  return nullptr;
}

const Option* OptionSet::byShorthand(char shorthand) const {
  if (shorthand == 0) return nullptr;
  for (const Option* o : all_)
    if (o->shorthand == shorthand) return o;
  return nullptr;
}

}  // namespace viravi::cli
