#include "cli/man_page.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/builtins.h"
#include "cli/help.h"
#include "cli/option_set.h"

namespace viravi::cli {
namespace {

/// The page as it is written, piece by piece.
class Page {
 public:
  Page& operator<<(std::string_view text) {
    text_ += text;
    return *this;
  }
  Page& operator<<(char c) {
    text_ += c;
    return *this;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

/// `text` as one macro argument: escaped, with double quotes spelled out,
/// and quoted so that blanks stay inside it.
std::string roffArgument(std::string_view text) {
  return "\"" + roffEscape(text) + "\"";
}

std::string bold(std::string_view text) {
  return "\\fB" + roffEscape(text) + "\\fR";
}

std::string italic(std::string_view text) {
  return "\\fI" + roffEscape(text) + "\\fR";
}

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  lines.push_back(text);
  return lines;
}

/// How paragraphs after the first are opened: at the section's margin, or
/// at the indentation of the tagged entry they belong to.
enum class Margin { Section, Entry };

/// A help text's paragraphs: blank lines separate them, and lines that
/// begin with a tab (commands to type) are set apart, indented and unfilled,
/// so that they keep their line breaks.
void writeParagraphs(Page& out, std::string_view text, Margin margin = Margin::Section) {
  bool started = false, newParagraph = false, inLiteral = false;
  for (const std::string_view line : splitLines(text)) {
    if (line.empty()) {
      newParagraph = started;
      continue;
    }
    const bool literal = line.front() == '\t';
    if (inLiteral && (newParagraph || !literal)) {
      out << ".fi\n.RE\n";
      inLiteral = false;
    }
    if (newParagraph) out << (margin == Margin::Section ? ".PP\n" : ".IP\n");
    if (literal && !inLiteral) {
      out << ".RS 4\n.nf\n";
      inLiteral = true;
    }
    out << roffEscape(literal ? line.substr(1) : line) << '\n';
    started = true;
    newParagraph = false;
  }
  if (inLiteral) out << ".fi\n.RE\n";
}

/// A usage line with the command's path in bold, as typed, and the rest
/// (arguments, "[flags]", "[command]") in roman.
std::string synopsisLine(const Command& cmd, const std::string& line) {
  const std::string path = cmd.path();
  if (line.compare(0, path.size(), path) != 0) return roffEscape(line);
  return bold(path) + roffEscape(std::string_view(line).substr(path.size()));
}

std::string optionTag(const Option& o) {
  std::string tag;
  if (o.shorthand != 0) tag += bold(std::string("-") + o.shorthand) + ", ";
  tag += bold(std::string("--").append(o.name));
  if (const std::string_view word = kindWord(o.kind); !word.empty()) tag += " " + italic(word);
  return tag;
}

void writeOptionList(Page& out, const std::vector<const Option*>& options) {
  for (const Option* o : sortedByName(options)) {
    out << ".TP\n" << optionTag(*o) << '\n';
    bool first = true;
    const std::string help = optionHelp(*o);
    for (const std::string_view line : splitLines(help)) {
      if (!first) out << ".br\n";
      out << roffEscape(line) << '\n';
      first = false;
    }
  }
}

void writeOptions(Page& out, const Command& cmd) {
  const OptionSet options(cmd, HelpOption::Included);
  if (options.empty()) return;
  out << ".SH OPTIONS\n";
  writeOptionList(out, options.local());
  if (options.inherited().empty()) return;
  out << ".SS \"Global options\"\n";
  writeOptionList(out, options.inherited());
}

std::string aboutOf(const Command& cmd, const ManPageSettings& settings) {
  return settings.about ? settings.about(cmd) : std::string();
}

void writeCommands(Page& out, const Command& cmd, const ManPageSettings& settings) {
  const std::vector<const Command*> children = listedChildren(cmd);
  if (children.empty()) return;
  out << ".SH COMMANDS\n";
  for (const Command* child : children) {
    out << ".TP\n" << bold(child->name()) << '\n' << roffEscape(child->shortDescription()) << '\n';
    if (cmd.parent() != nullptr) continue;
    if (const std::string about = aboutOf(*child, settings); !about.empty()) {
      out << ".IP\n";
      writeParagraphs(out, about, Margin::Entry);
    }
  }
}

void writeExitStatus(Page& out) {
  out << ".SH \"EXIT STATUS\"\n"
         ".TP\n.B 0\n"
         "The command succeeded, or help was shown.\n"
         ".TP\n.B 1\n"
         "The command failed; a message on standard error says why.\n";
}

void writeEnvironment(Page& out, const Command& cmd, const ManPageSettings& settings) {
  if (settings.environment.empty() || !settings.readsEnvironment || !settings.readsEnvironment(cmd))
    return;
  out << ".SH ENVIRONMENT\n";
  for (const EnvironmentEntry& entry : settings.environment) {
    out << ".TP\n";
    for (std::size_t i = 0; i < entry.names.size(); ++i)
      out << (i > 0 ? ", " : "") << bold(entry.names[i]);
    out << '\n';
    writeParagraphs(out, entry.text);
  }
}

void collectPages(const Command& cmd, std::vector<const Command*>& pages) {
  pages.push_back(&cmd);
  for (const Command* listed : listedChildren(cmd))
    for (const auto& child : cmd.children())
      if (child.get() == listed) collectPages(*child, pages);
}

/// The pages a page points to: on the root's, every other page, since a
/// reader starts there; on any other, its parent's and its children's.
void writeSeeAlso(Page& out, const Command& cmd) {
  std::vector<const Command*> related;
  if (cmd.parent() == nullptr) {
    collectPages(cmd, related);
    related.erase(related.begin());
  } else {
    related.push_back(cmd.parent());
    for (const Command* child : listedChildren(cmd)) related.push_back(child);
  }
  if (related.empty()) return;
  // Page names are not spread out to the right margin: a long list of them
  // would leave wide gaps.
  out << ".SH \"SEE ALSO\"\n.na\n";
  for (std::size_t i = 0; i < related.size(); ++i)
    out << ".BR " << roffEscape(manPageName(*related[i])) << " (1)"
        << (i + 1 < related.size() ? "," : "") << '\n';
  out << ".ad\n";
}

/// Sections whose place on a page is fixed by man's conventions, after the
/// place of every other manual section (which follow OPTIONS).
constexpr std::array<std::string_view, 3> kClosingTitles{"DIAGNOSTICS", "FILES", "EXAMPLES"};

bool isClosing(std::string_view title) {
  return std::find(kClosingTitles.begin(), kClosingTitles.end(), title) != kClosingTitles.end();
}

/// The command's own manual sections, then those of the settings; entries
/// of sections with the same title join the first of them.
std::vector<ManualSection> manualSectionsOf(const Command& cmd, const ManPageSettings& settings) {
  std::vector<ManualSection> sections = cmd.manualSections();
  if (settings.moreSections) {
    for (ManualSection& more : settings.moreSections(cmd)) {
      const auto same = std::find_if(sections.begin(), sections.end(),
                                     [&](const ManualSection& s) { return s.title == more.title; });
      if (same == sections.end()) {
        sections.push_back(std::move(more));
      } else {
        for (ManualEntry& entry : more.entries) same->entries.push_back(std::move(entry));
      }
    }
  }
  return sections;
}

/// A section's entries: untagged ones as paragraphs at the section's margin,
/// tagged ones as tagged paragraphs. Tags are lines as typed or printed, so
/// they are not spread out to the right margin where they have to break.
void writeSection(Page& out, const ManualSection& section) {
  out << ".SH "
      << (section.title.find(' ') == std::string::npos ? roffEscape(section.title)
                                                       : roffArgument(section.title))
      << '\n';
  bool first = true;
  for (const ManualEntry& entry : section.entries) {
    if (entry.tag.empty()) {
      if (!first) out << ".PP\n";
      writeParagraphs(out, entry.text);
    } else {
      out << ".na\n.TP\n" << bold(entry.tag) << "\n.ad\n";
      writeParagraphs(out, entry.text, Margin::Entry);
    }
    first = false;
  }
}

void writeSections(Page& out, const std::vector<ManualSection>& sections, std::string_view title) {
  for (const ManualSection& section : sections)
    if (title.empty() ? !isClosing(section.title) : section.title == title)
      writeSection(out, section);
}

/// Whether a POSIX shell takes `word` as one word, as it is.
bool plainWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:,=@%+").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::string roffEscape(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    switch (c) {
      case '\\':
        out += "\\e";
        break;
      case '-':
        out += "\\-";
        break;
      case '\'':
        out += "\\(aq";
        break;
      case '"':
        out += "\\(dq";
        break;
      case '`':
        out += "\\(ga";
        break;
      case '~':
        out += "\\(ti";
        break;
      case '^':
        out += "\\(ha";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string manPageName(const Command& cmd) {
  std::string name = cmd.path();
  for (char& c : name)
    if (c == ' ') c = '-';
  return name;
}

std::vector<const Command*> prepareManPages(Command& root) {
  completeTree(Program{.root = root}, {});
  declareTree(root);
  std::vector<const Command*> pages;
  collectPages(root, pages);
  return pages;
}

std::string manPage(const Command& cmd, const ManPageSettings& settings) {
  Page out;
  const std::string name = manPageName(cmd);
  out << ".\\\" -*- coding: UTF-8 -*-\n"
      << ".\\\" Written from the command records of " << roffEscape(cmd.root().name())
      << " at build time; edit those, not this page.\n"
      << ".TH " << roffArgument(upperAscii(name)) << " 1 " << roffArgument(settings.date) << ' '
      << roffArgument(settings.source) << ' ' << roffArgument(settings.manual) << '\n';
  // No hyphenation: command and page names must stay whole, as typed.
  out << ".nh\n";

  out << ".SH NAME\n" << roffEscape(name) << " \\- " << roffEscape(cmd.shortDescription()) << '\n';

  out << ".SH SYNOPSIS\n.nf\n";
  for (const std::string& line : usageLines(cmd)) out << synopsisLine(cmd, line) << '\n';
  out << ".fi\n";

  std::string description(helpDescription(cmd));
  if (const std::string about = aboutOf(cmd, settings); !about.empty())
    description += (description.empty() ? "" : "\n\n") + about;
  if (!description.empty()) {
    out << ".SH DESCRIPTION\n";
    writeParagraphs(out, description);
  }
  writeCommands(out, cmd, settings);
  writeOptions(out, cmd);
  const std::vector<ManualSection> sections = manualSectionsOf(cmd, settings);
  writeSections(out, sections, "");
  writeExitStatus(out);
  writeSections(out, sections, "DIAGNOSTICS");
  writeEnvironment(out, cmd, settings);
  writeSections(out, sections, "FILES");
  writeSections(out, sections, "EXAMPLES");
  writeSeeAlso(out, cmd);
  return out.take();
}

std::string commandLine(std::string_view program, const Example& example) {
  std::string line(program);
  for (const std::string_view word : example.words) {
    line += ' ';
    if (plainWord(word)) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace viravi::cli
