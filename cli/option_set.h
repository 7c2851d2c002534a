// The options one command accepts: its own, its ancestors' persistent ones
// and, for the command a run reaches, the help option; lookups by long name
// and by shorthand, and the two sections a listing shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

class OptionSet {
 public:
  /// The options `cmd` accepts, with or without the help option. The help
  /// option ("help for <name>") is left out when an accepted option is
  /// already named "help", and goes without "-h" when that shorthand is taken.
  OptionSet(const Command& cmd, HelpOption help);
  /// The set points into itself (its help option): it stays where it is made.
  OptionSet(const OptionSet&) = delete;
  OptionSet& operator=(const OptionSet&) = delete;

  /// The accepted option with this long name (local first, then the nearest
  /// ancestor's persistent one), or null.
  const Option* byName(std::string_view name) const;
  /// The accepted option with this shorthand, or null (always for 0).
  const Option* byShorthand(char shorthand) const;

  /// Declared options, the help option, then the command's own persistent
  /// options; a name that occurs twice is taken once, first occurrence first.
  const std::vector<const Option*>& local() const { return local_; }
  /// Persistent options of the ancestors, nearest first, whose names are not
  /// local; a name that occurs twice is taken once.
  const std::vector<const Option*>& inherited() const { return inherited_; }
  /// Every accepted option in lookup order, duplicates of a name included.
  const std::vector<const Option*>& all() const { return all_; }
  bool empty() const { return all_.empty(); }

 private:
  std::string helpText_;  ///< the help option's help text, which help_ views
  Option help_;
  std::vector<const Option*> all_;
  std::vector<const Option*> local_;
  std::vector<const Option*> inherited_;
};

}  // namespace viravi::cli
