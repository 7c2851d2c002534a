// Manual pages in roff (the man macros), one per command path, written from
// the same records and pieces as the help texts, so a page says what --help
// says: the usage lines, the command list, every option with its help text
// and default. What a page says beyond that (what the command is for, what
// it sends and prints, examples) comes from the command's own manual
// sections and from the settings of whoever writes the pages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

/// One entry of a page's ENVIRONMENT section: the variable's names as a
/// user may set them ("HTTP_PROXY", "http_proxy") and what it does.
struct EnvironmentEntry {
  std::vector<std::string> names;
  std::string text;
};

/// What a page needs beyond the command records.
struct ManPageSettings {
  std::string date;    ///< footer date, "2026-12-14"
  std::string source;  ///< footer source, "viravi 0.1.0"
  std::string manual = "User Commands";
  /// Paragraphs that follow a command's own description on its page: what
  /// it is for, beyond the line its help text gives. On the root's page,
  /// each listed command's paragraphs follow its line under COMMANDS too, so
  /// the page where a reader starts tells the commands apart. None when
  /// unset or empty.
  std::function<std::string(const Command&)> about;
  std::vector<EnvironmentEntry> environment;
  /// Which pages carry the ENVIRONMENT section; none when unset.
  std::function<bool(const Command&)> readsEnvironment;
  /// Sections a page has beyond its help text and the command's own manual
  /// sections (examples, a sample of the output); none when unset.
  std::function<std::vector<ManualSection>(const Command&)> moreSections;
};

/// The name of a command's page: its path with hyphens for blanks
/// ("viravi-group-join").
std::string manPageName(const Command& cmd);

/// Readies the tree below `root` for its pages, as a run without arguments
/// would see it (the built-in `help` and `completion` attached); returns the
/// commands that get a page, each shown with its help option: the
/// root and every command that a help text lists, parents before children,
/// children in listing order.
std::vector<const Command*> prepareManPages(Command& root);

/// The page of `cmd`: NAME, SYNOPSIS, DESCRIPTION, COMMANDS (when it lists
/// any), OPTIONS, EXIT STATUS, ENVIRONMENT (where the settings say so) and
/// SEE ALSO with the pages of its parent and children (on the root's page,
/// every page). Manual sections, the command's own first and then those of
/// the settings, one section for each title, stand where man pages keep
/// them: DIAGNOSTICS after EXIT STATUS, FILES after ENVIRONMENT, EXAMPLES
/// before SEE ALSO, any other after OPTIONS. The text is UTF-8 and says so
/// on its first line, for man and preconv.
std::string manPage(const Command& cmd, const ManPageSettings& settings);

/// `example` as a line to type into a POSIX shell after `program`: each
/// word that a shell would split or expand in single quotes.
std::string commandLine(std::string_view program, const Example& example);

/// `text` as roff text lines: backslashes, hyphens, quotes, accents and a
/// line-opening dot or apostrophe escaped so that every character prints as
/// typed. Line ends stay line ends.
std::string roffEscape(std::string_view text);

}  // namespace viravi::cli
