#include "cli/option_set.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace viravi::cli {
namespace {

bool containsName(const std::vector<const Option*>& set, std::string_view name) {
  return std::any_of(set.begin(), set.end(), [&](const Option* o) { return o->name == name; });
}

/// Appends the options of [first, last) whose names are in neither `set`
/// nor `exclude`, each name once, first occurrence first.
void addUnique(std::vector<const Option*>& set, const Option* const* first,
               const Option* const* last, const std::vector<const Option*>* exclude = nullptr) {
  for (; first != last; ++first) {
    const Option* o = *first;
    if (containsName(set, o->name)) continue;
    if (exclude != nullptr && containsName(*exclude, o->name)) continue;
    set.push_back(o);
  }
}

}  // namespace

// Made for every step of a run that asks what a command accepts, so it
// builds its three lists in place, without intermediate copies.
OptionSet::OptionSet(const Command& cmd, HelpOption help) {
  std::size_t count = cmd.localOptions().size() + cmd.persistentOptions().size() + 1;
  for (const Command* c = cmd.parent(); c != nullptr; c = c->parent())
    count += c->persistentOptions().size();
  all_.reserve(count);
  for (const Option& o : cmd.localOptions()) all_.push_back(&o);
  std::size_t ownBegin = all_.size();
  for (const Option& o : cmd.persistentOptions()) all_.push_back(&o);
  std::size_t ancestorsBegin = all_.size();
  for (const Command* c = cmd.parent(); c != nullptr; c = c->parent())
    for (const Option& o : c->persistentOptions()) all_.push_back(&o);

  // The help option comes after the declared ones, before the persistent ones.
  if (help == HelpOption::Included && !containsName(all_, "help")) {
    const bool hTaken =
        std::any_of(all_.begin(), all_.end(), [](const Option* o) { return o->shorthand == 'h'; });
    helpText_ = std::string("help for ").append(cmd.name());
    help_ = Option{.name = "help",
                   .shorthand = hTaken ? '\0' : 'h',
                   .kind = OptionKind::Bool,
                   .help = helpText_,
                   .defaultText = "false"};
    all_.insert(all_.begin() + static_cast<std::ptrdiff_t>(ownBegin), &help_);
    ++ownBegin;
    ++ancestorsBegin;
  }

  const Option* const* options = all_.data();
  addUnique(local_, options, options + ancestorsBegin);
  addUnique(inherited_, options + ancestorsBegin, options + all_.size(), &local_);
}

const Option* OptionSet::byName(std::string_view name) const {
  for (const Option* o : all_)
    if (o->name == name) return o;
  return nullptr;
}

const Option* OptionSet::byShorthand(char shorthand) const {
  // Options without a shorthand store 0, so without this test a lookup of 0 would return the first
  // of them.
  if (shorthand == 0) return nullptr;
  for (const Option* o : all_)
    if (o->shorthand == shorthand) return o;
  return nullptr;
}

}  // namespace viravi::cli
