#include "cli/option_set.h"

#include <algorithm>

namespace viravi::cli {
namespace {

bool containsName(const std::vector<const Option*>& set, std::string_view name) {
  return std::any_of(set.begin(), set.end(), [&](const Option* o) { return o->name == name; });
}

void addUnique(std::vector<const Option*>& set, const std::vector<Option>& options,
               const std::vector<const Option*>* exclude = nullptr) {
  for (const Option& o : options) {
    if (containsName(set, o.name)) continue;
    if (exclude != nullptr && containsName(*exclude, o.name)) continue;
    set.push_back(&o);
  }
}

/// The first accepted option, in lookup order, for which `pred` holds, or null.
/// `Cmd` is Command or const Command; the result has the same constness.
template <typename Cmd, typename Pred>
auto* firstAccepted(Cmd& cmd, Pred pred) {
  decltype(&cmd.localOptions()[0]) found = nullptr;
  for (auto& o : cmd.localOptions())
    if (pred(o)) return &o;
  for (auto* c = &cmd; c != nullptr; c = c->parent())
    for (auto& o : c->persistentOptions())
      if (pred(o)) return &o;
  return found;
}

}  // namespace

std::vector<const Option*> localOptionSet(const Command& cmd) {
  std::vector<const Option*> set;
  addUnique(set, cmd.localOptions());
  addUnique(set, cmd.persistentOptions());
  return set;
}

std::vector<const Option*> inheritedOptionSet(const Command& cmd) {
  const std::vector<const Option*> local = localOptionSet(cmd);
  std::vector<const Option*> set;
  for (const Command* c = cmd.parent(); c != nullptr; c = c->parent())
    addUnique(set, c->persistentOptions(), &local);
  return set;
}

const Option* findOption(const Command& cmd, std::string_view name) {
  return firstAccepted(cmd, [&](const Option& o) { return o.name == name; });
}

Option* findOption(Command& cmd, std::string_view name) {
  return firstAccepted(cmd, [&](const Option& o) { return o.name == name; });
}

const Option* findShorthand(const Command& cmd, char shorthand) {
  if (shorthand == 0) return nullptr;
  return firstAccepted(cmd, [&](const Option& o) { return o.shorthand == shorthand; });
}

Option* findShorthand(Command& cmd, char shorthand) {
  if (shorthand == 0) return nullptr;
  return firstAccepted(cmd, [&](const Option& o) { return o.shorthand == shorthand; });
}

bool hasAcceptedOptions(const Command& cmd) {
  return firstAccepted(cmd, [](const Option&) { return true; }) != nullptr;
}

}  // namespace viravi::cli
