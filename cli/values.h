// The option values of one run: what the command line gave each option that
// the command reached accepts, and the defaults of the others. The parser
// fills them and hands them to the handler; the declarations stay as they
// were declared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

class OptionSet;

class Values {
 public:
  /// No options at all: what a command that takes its arguments raw gets.
  Values() = default;
  /// Every option of `accepted` at its default, none given yet.
  explicit Values(const OptionSet& accepted);

  /// The value of a text, list or boolean option by its long name. Asking
  /// for a name the command does not accept, or as another kind than it was
  /// declared, is a mistake of the program: a debug build stops with a
  /// message naming the option; other builds answer with the empty value.
  const std::string& text(std::string_view name) const;
  const std::vector<std::string>& list(std::string_view name) const;
  bool flag(std::string_view name) const;
  /// Whether the line gave the option a value (checked like the above).
  bool given(std::string_view name) const;
  /// Whether the command accepts an option of this name: the checked way to
  /// ask, which never stops the program.
  bool accepts(std::string_view name) const;

  /// The parser's side. Each marks the option as given.
  void setText(std::string_view name, std::string value);
  void setFlag(std::string_view name, bool value);
  /// The first use of a list option in a run replaces its default items,
  /// every later use adds to them.
  void addItems(std::string_view name, std::vector<std::string> items);

 private:
  struct Slot {
    std::string name;
    OptionKind kind = OptionKind::Text;
    std::string text;
    std::vector<std::string> items;
    bool flag = false;
    bool given = false;
  };
  const Slot* find(std::string_view name) const;
  Slot* find(std::string_view name);
  /// The slot of `name` when it holds a `kind` value; null (after the debug
  /// build's stop) when it does not.
  const Slot* checked(std::string_view name, OptionKind kind) const;

  std::vector<Slot> slots_;
};

}  // namespace viravi::cli
