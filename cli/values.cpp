#include "cli/values.h"

#include <cstdio>
#include <cstdlib>

#include "cli/option_set.h"

namespace viravi::cli {
namespace {

// The accessors return references, so their fallback values must outlive the call.
const std::string kEmptyText;
const std::vector<std::string> kEmptyList;

std::string_view kindName(OptionKind kind) {
  switch (kind) {
    case OptionKind::Text:
      return "text";
    case OptionKind::List:
      return "list";
    case OptionKind::Bool:
      return "boolean";
  }
  return "";
}

/// A handler asked for an option its command does not have: a mistake in the
/// program, not in the command line. A debug build stops at once, so a
/// misspelt name cannot pass for an option left empty.
void misuse([[maybe_unused]] std::string_view name, [[maybe_unused]] std::string_view problem) {
#ifndef NDEBUG
  // A string_view need not end in a null byte, so its length is passed as the precision, which has
  // to be an int.
  std::fprintf(stderr, "cli: option \"%.*s\" %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(problem.size()), problem.data());
  std::abort();
#endif
}

}  // namespace

Values::Values(const OptionSet& accepted) {
  for (const Option* o : accepted.all()) {
    if (find(o->name) != nullptr) continue;
    Slot& slot = slots_.emplace_back();
    slot.name = std::string(o->name);
    slot.kind = o->kind;
    if (o->kind == OptionKind::Text) slot.text = std::string(o->defaultText);
    if (o->kind == OptionKind::Bool) slot.flag = o->defaultText == "true";
  }
}

const Values::Slot* Values::find(std::string_view name) const {
  for (const Slot& slot : slots_)
    if (slot.name == name) return &slot;
  return nullptr;
}

Values::Slot* Values::find(std::string_view name) {
  for (Slot& slot : slots_)
    if (slot.name == name) return &slot;
  return nullptr;
}

const Values::Slot* Values::checked(std::string_view name, OptionKind kind) const {
  const Slot* slot = find(name);
  if (slot == nullptr) {
    misuse(name, "is not declared by this command");
    return nullptr;
  }
  if (slot->kind != kind) {
    // The joined message is a temporary that lives until misuse returns.
    misuse(name, "is not a " + std::string(kindName(kind)) + " option");
    return nullptr;
  }
  return slot;
}

const std::string& Values::text(std::string_view name) const {
  const Slot* slot = checked(name, OptionKind::Text);
  return slot != nullptr ? slot->text : kEmptyText;
}

const std::vector<std::string>& Values::list(std::string_view name) const {
  const Slot* slot = checked(name, OptionKind::List);
  return slot != nullptr ? slot->items : kEmptyList;
}

bool Values::flag(std::string_view name) const {
  const Slot* slot = checked(name, OptionKind::Bool);
  return slot != nullptr && slot->flag;
}

bool Values::given(std::string_view name) const {
  const Slot* slot = find(name);
  if (slot == nullptr) misuse(name, "is not declared by this command");
  return slot != nullptr && slot->given;
}

bool Values::accepts(std::string_view name) const {
  return find(name) != nullptr;
}

void Values::setText(std::string_view name, std::string value) {
  // An unknown name is ignored. A later value replaces an earlier one, so the last call wins.
  if (Slot* slot = find(name)) {
    slot->text = std::move(value);
    slot->given = true;
  }
}

void Values::setFlag(std::string_view name, bool value) {
  if (Slot* slot = find(name)) {
    slot->flag = value;
    slot->given = true;
  }
}

void Values::addItems(std::string_view name, std::vector<std::string> items) {
  Slot* slot = find(name);
  if (slot == nullptr) return;
  // With `a,b` and then `c`, the first call clears the list and stores a and b, and the second
  // appends c. An empty first call still clears the list and counts as given.
  if (!slot->given) slot->items.clear();
  slot->items.insert(slot->items.end(), std::make_move_iterator(items.begin()),
                     std::make_move_iterator(items.end()));
  slot->given = true;
}

}  // namespace viravi::cli
