#include "cli/complete.h"

#include <algorithm>

#include "cli/option_set.h"
#include "cli/parse.h"
#include "cli/values.h"

namespace viravi::cli {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

/// A candidate must survive the shell's word splitting and must not carry
/// anything a terminal would act on; values from a node are outside input.
bool isPlainWord(std::string_view value) {
  if (value.empty()) return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

/// Descriptions are shown as one line: control characters (C0, DEL and the
/// encoded C1 range) become blanks.
std::string plainLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      line += ' ';
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
      line += ' ';
      ++i;
    } else {
      line += text[i];
    }
  }
  return line;
}

/// Keeps the candidates that begin with `typed`, each behind `prefix` (the
/// "--name=" part of a word that carries its option's value).
std::vector<Candidate> matching(std::vector<Candidate> all, std::string_view typed,
                                std::string_view prefix = {}) {
  std::vector<Candidate> kept;
  for (Candidate& c : all) {
    if (!isPlainWord(c.value) || !startsWith(c.value, typed)) continue;
    c.value.insert(0, prefix);
    c.description = plainLine(c.description);
    kept.push_back(std::move(c));
  }
  return kept;
}

/// The option that the last argument names and that still waits for its
/// value: "--name" or a shorthand group whose last letter takes a value.
const Option* optionNamedBy(const OptionSet& options, std::string_view arg) {
  if (startsWith(arg, "--")) return options.byName(arg.substr(2));
  return arg.size() >= 2 ? options.byShorthand(arg.back()) : nullptr;
}

std::vector<Candidate> valueCandidates(const Option* option, const Values& parsed) {
  if (option == nullptr || !option->completeValue) return {};
  return option->completeValue(parsed);
}

/// Option names the command accepts, leaving out those the line already gave
/// unless they may be given again (list options add up).
std::vector<Candidate> optionCandidates(const OptionSet& accepted, const Values& parsed,
                                        std::string_view typed) {
  std::vector<const Option*> options = accepted.local();
  options.insert(options.end(), accepted.inherited().begin(), accepted.inherited().end());
  std::vector<Candidate> all;
  for (const Option* o : options) {
    if (parsed.given(o->name) && o->kind != OptionKind::List) continue;
    all.push_back({std::string("--").append(o->name), std::string(o->help)});
    // Shorthands only while nothing longer than the dash is typed, so that
    // "--n" lists long names and "-" lists both forms.
    if (o->shorthand != 0 && typed.size() <= 2)
      all.push_back({std::string{'-', o->shorthand}, std::string(o->help)});
  }
  return matching(std::move(all), typed);
}

std::vector<Candidate> childCandidates(const Command& cmd, std::string_view typed) {
  std::vector<Candidate> all;
  for (const auto& child : cmd.children())
    if (!child->hidden)
      all.push_back({std::string(child->name()), std::string(child->shortDescription())});
  return matching(std::move(all), typed);
}

}  // namespace

Completions completeWords(Command& root, std::vector<std::string> words) {
  Completions result;
  const std::string typed = words.empty() ? std::string() : std::move(words.back());
  if (!words.empty()) words.pop_back();

  SearchResult found = searchCommand(root, std::move(words));
  if (found.error) return result;
  const Command& cmd = *found.command;
  const OptionSet accepted(cmd, HelpOption::Included);
  std::vector<std::string>& rest = found.rest;
  const bool optionsEnded = std::find(rest.begin(), rest.end(), "--") != rest.end();

  ParseResult parsed = parseOptions(cmd, rest);
  if (parsed.error) {
    // The only error that the word under the cursor can mend: the last
    // option is still waiting for its value, which is being typed.
    if (!startsWith(*parsed.error, "flag needs an argument")) return result;
    const Option* waiting = optionNamedBy(accepted, rest.back());
    rest.pop_back();
    const ParseResult before = parseOptions(cmd, rest);
    if (before.error) return result;
    result.candidates = matching(valueCandidates(waiting, before.values), typed);
    return result;
  }

  if (startsWith(typed, "-") && !optionsEnded) {
    if (const std::size_t eq = typed.find('='); eq != std::string::npos) {
      if (!startsWith(typed, "--")) return result;
      const Option* option = accepted.byName(std::string_view(typed).substr(2, eq - 2));
      result.candidates = matching(valueCandidates(option, parsed.values),
                                   std::string_view(typed).substr(eq + 1), typed.substr(0, eq + 1));
      return result;
    }
    result.candidates = optionCandidates(accepted, parsed.values, typed);
    return result;
  }

  if (&cmd == root.helpCommand()) {
    // "help" takes a command path: offer the sub-commands of what it names so far.
    SearchResult subject = searchCommand(root, parsed.positional);
    if (!subject.error && subject.rest.empty())
      result.candidates = childCandidates(*subject.command, typed);
    return result;
  }
  if (!cmd.children().empty()) {
    if (parsed.positional.empty()) result.candidates = childCandidates(cmd, typed);
    return result;
  }
  if (cmd.completeArguments)
    result.candidates = matching(cmd.completeArguments(parsed.values, parsed.positional), typed);
  return result;
}

// The completion-request reply, read by the completion scripts:
//
//   <candidate>[<TAB><description>]   one line per candidate, in the order to show
//   :<directive> <directive> ...      always the last line
//
// A candidate never contains blanks or control characters; a description is
// one line with control characters blanked, left out (with its tab) when the
// request asked for none or the candidate has none. Directives tell the shell
// what to do beyond offering the candidates: "nofile" (do not fall back to
// file names when nothing matches) and "nospace" (do not add a blank after a
// lone candidate). Scripts ignore directives they do not know, so new ones
// can be added without breaking scripts installed earlier. The request always
// exits 0 and writes nothing to standard error: a shell shows whatever a
// completion function prints, so failures (an unreachable node) just offer
// nothing.
void writeCompletionReply(io::Writer& out, const Completions& completions, bool withDescriptions) {
  std::string reply;
  for (const Candidate& c : completions.candidates) {
    reply += c.value;
    if (withDescriptions && !c.description.empty()) reply.append("\t").append(c.description);
    reply += '\n';
  }
  reply += ':';
  if (completions.noFileFallback) reply += "nofile";
  if (completions.noSpace) reply += completions.noFileFallback ? " nospace" : "nospace";
  reply += '\n';
  out << reply;
}

std::unique_ptr<Command> makeCompletionRequestCommand(std::string_view invokedAs) {
  auto request = std::make_unique<Command>(std::string(invokedAs) + " [words...]",
                                           Text("Complete a command line for a shell"));
  request->hidden = true;
  request->rawArguments = true;
  const bool withDescriptions = invokedAs != "__completeNoDesc";
  request->handler([withDescriptions](const Invocation& call, Io& io) {
    if (io.completionRequest) io.completionRequest();
    writeCompletionReply(io.out, completeWords(call.command.root(), call.args), withDescriptions);
    return 0;
  });
  return request;
}

}  // namespace viravi::cli
