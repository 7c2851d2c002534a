#include "cli/man_page.h"

#include "cli/builtins.h"
#include "cli/help.h"
#include "cli/option_set.h"

namespace viravi::cli {
namespace {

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

/// A help text's paragraphs: blank lines separate them, and lines that
/// begin with a tab (commands to type) are set apart, indented and unfilled,
/// so that they keep their line breaks.
void writeParagraphs(io::Writer& out, std::string_view text) {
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
    if (newParagraph) out << ".PP\n";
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
  tag += bold("--" + o.name);
  if (const std::string_view word = kindWord(o.kind); !word.empty()) tag += " " + italic(word);
  return tag;
}

void writeOptionList(io::Writer& out, const std::vector<const Option*>& options) {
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

void writeOptions(io::Writer& out, const Command& cmd) {
  const OptionSet options(cmd, HelpOption::Included);
  if (options.empty()) return;
  out << ".SH OPTIONS\n";
  writeOptionList(out, options.local());
  if (options.inherited().empty()) return;
  out << ".SS \"Global options\"\n";
  writeOptionList(out, options.inherited());
}

void writeCommands(io::Writer& out, const Command& cmd) {
  const std::vector<const Command*> children = listedChildren(cmd);
  if (children.empty()) return;
  out << ".SH COMMANDS\n";
  for (const Command* child : children)
    out << ".TP\n" << bold(child->name()) << '\n' << roffEscape(child->shortDescription()) << '\n';
}

void writeExitStatus(io::Writer& out) {
  out << ".SH \"EXIT STATUS\"\n"
         ".TP\n.B 0\n"
         "The command succeeded, or help was shown.\n"
         ".TP\n.B 1\n"
         "The command failed; a message on standard error says why.\n";
}

void writeEnvironment(io::Writer& out, const Command& cmd, const ManPageSettings& settings) {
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

void writeSeeAlso(io::Writer& out, const Command& cmd) {
  std::vector<const Command*> related;
  if (cmd.parent() != nullptr) related.push_back(cmd.parent());
  for (const Command* child : listedChildren(cmd)) related.push_back(child);
  if (related.empty()) return;
  out << ".SH \"SEE ALSO\"\n";
  for (std::size_t i = 0; i < related.size(); ++i)
    out << ".BR " << roffEscape(manPageName(*related[i])) << " (1)"
        << (i + 1 < related.size() ? "," : "") << '\n';
}

void collectPages(const Command& cmd, std::vector<const Command*>& pages) {
  pages.push_back(&cmd);
  for (const Command* listed : listedChildren(cmd))
    for (const auto& child : cmd.children())
      if (child.get() == listed) collectPages(*child, pages);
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
  std::vector<const Command*> pages;
  collectPages(root, pages);
  return pages;
}

void writeManPage(io::Writer& out, const Command& cmd, const ManPageSettings& settings) {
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
  if (cmd.parent() == nullptr && !settings.overview.empty())
    description += (description.empty() ? "" : "\n\n") + settings.overview;
  if (!description.empty()) {
    out << ".SH DESCRIPTION\n";
    writeParagraphs(out, description);
  }
  writeCommands(out, cmd);
  writeOptions(out, cmd);
  writeExitStatus(out);
  writeEnvironment(out, cmd, settings);
  writeSeeAlso(out, cmd);
}

}  // namespace viravi::cli
