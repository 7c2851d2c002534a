// What the manual pages say that neither the help texts nor the leaf rows
// do, kept as data beside the command table, keyed by command path: a
// paragraph on what each command is for, two or three example invocations of
// each leaf, and a reply the node might give to a leaf's first example, from
// which the manual-page tool renders the page's sample output with the
// program's own code. The program itself never reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace viravi::commands {

/// One invocation shown on a page, and one line saying what it does.
struct Example {
  std::vector<std::string_view> words;  ///< the arguments after the program's name
  std::string_view what = {};
};

struct CommandNotes {
  std::string_view path;   ///< the command's path below the root ("group send"); "" for the root
  std::string_view about;  ///< paragraphs on what it is for, blank lines between them
  std::vector<Example> examples = {};
  /// A reply body the node might give to the first example; leaves only.
  std::string_view sampleReply = {};
};

/// The notes of every command that has any, the root first.
const std::vector<CommandNotes>& commandNotes();

/// The notes of the command at `path` (as in CommandNotes::path), or null.
const CommandNotes* notesFor(std::string_view path);

/// `example` as a line to type into a POSIX shell after `program`: each
/// word that a shell would split or expand in single quotes.
std::string commandLine(std::string_view program, const Example& example);

}  // namespace viravi::commands
