/*
 * Writes the REQUEST and OUTPUT sections of a manual page as plain text, without running the leaf
 * or contacting a node. leafManual first settles one name per input with inputNames and hands the
 * same names to the request block, the account of where inputs come from and the output text, so a
 * reader can follow an input through the page. The wording mirrors what buildPayload, buildQuery
 * and writeLine in commands/leaf.cpp do, so a change there needs one here. layoutManual needs no
 * names, as its leaves take no inputs.
 */
#include "commands/leaf_manual.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {
namespace {

/// A body shown on one line up to this width; a longer one gets a line per
/// member, so the page's indented block still fits a terminal of 80 columns.
constexpr std::size_t kOneLineBody = 60;

// Escapes quotes and backslashes only; other bytes, control characters among them, pass through as
// they are.
std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string optionName(const OptionDecl& option) {
  std::string name = "--" + std::string(option.name);
  if (option.shorthand != 0) name += std::string(" (-") + option.shorthand + ")";
  return name;
}

/// The name a page gives each input, in the order of the row's options:
/// the placeholders of the usage line ("<group_id>") where arguments feed
/// the inputs, the options' own names where only options do.
std::vector<std::string> inputNames(const LeafRow& row) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= row.usage.size();) {
    // The last word has no space after it, so find returns npos and min turns that into the
    // length. Without this, end + 1 would wrap to 0 and the loop would never end. For "get
    // <group_id>" the words end at 3 and 14, and start becomes 15, past the length of 14.
    const std::size_t end = std::min(row.usage.find(' ', start), row.usage.size());
    words.emplace_back(row.usage.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < row.options.size(); ++i) {
    // Word 0 is the command's own name, so option i pairs with word i + 1. With an option named
    // group, the usage "join <group_id>" gives <group_id>, while a plain "join" falls back to
    // <group>.
    const bool fromUsage =
        row.form != InputForm::OptionsOnly && i + 1 < words.size() && words[i + 1].starts_with('<');
    names.push_back(fromUsage ? words[i + 1] : "<" + std::string(row.options[i].name) + ">");
  }
  return names;
}

std::string durationText(std::chrono::milliseconds time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  // Whole minutes are used from two upwards, so 120 seconds read "2 minutes", while 60 stay "60
  // seconds" and avoid a plural of one. 150 is no whole number of minutes and stays in seconds
  // too. Fractions of a second were dropped above.
  if (seconds >= 120 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutes";
  return std::to_string(seconds) + " seconds";
}

/// The request line, and the body of a POST as the node receives it, keys in
/// byte order, each input shown by its name.
std::string requestBlock(const LeafRow& row, const std::vector<std::string>& names) {
  std::string block = "\t" + std::string(row.method == Method::Get ? "GET" : "POST") + " /api/v1/" +
                      std::string(row.operation);
  if (row.method == Method::Get) {
    // One key is enough, since rowError allows a GET no more than one option.
    if (!row.options.empty()) block += "?" + std::string(row.options[0].key) + "=" + names[0];
    return block;
  }
  // The map sorts the keys by byte and, as in buildPayload, lets an option replace a fixed member
  // of the same key. Its keys are views into the row, which outlives this call.
  std::map<std::string_view, std::string> members;
  for (const auto& [key, value] : row.fixedBody) members[key] = inQuotes(value);
  for (std::size_t i = 0; i < row.options.size(); ++i) {
    const std::string name = inQuotes(names[i]);
    members[row.options[i].key] =
        row.options[i].kind == OptionKind::List ? "[" + name + ", ...]" : name;
  }
  std::string oneLine;
  for (const auto& [key, value] : members)
    oneLine += (oneLine.empty() ? "" : ", ") + inQuotes(key) + ": " + value;
  // The width counts the members without the braces and the tab, and exactly 60 still fits. A body
  // without members also leaves here, as {}, so the loop below has at least one to write.
  if (oneLine.size() <= kOneLineBody) return block + "\n\t{" + oneLine + "}";
  // The first separator opens the brace. Later ones end the line before with a comma and add one
  // space, so that keys line up behind the brace.
  std::string separator = "\n\t{";
  for (const auto& [key, value] : members) {
    block += separator + inQuotes(key) + ": " + value;
    separator = ",\n\t ";
  }
  return block + "}";
}

/// Where each input comes from, as the row's form resolves it.
std::string inputsText(const LeafRow& row, const std::vector<std::string>& names) {
  // Two are enough, because only the forms One and Two read them and neither has more than two
  // options.
  static constexpr std::string_view kOrdinal[] = {"first", "second"};
  std::string text;
  switch (row.form) {
    case InputForm::None:
      return "";
    case InputForm::One:
    case InputForm::Two:
      for (std::size_t i = 0; i < row.options.size(); ++i)
        text += (i == 0 ? "" : "; ") + names[i] + " is the value of " + optionName(row.options[i]) +
                ", or else the " + std::string(kOrdinal[i]) + " argument";
      return text + ". A missing or empty input stops the command before anything is sent.";
    case InputForm::List:
      return names[0] + ", ... are the items of " + optionName(row.options[0]) +
             ", split at commas, followed by every argument; without any, nothing is sent.";
    case InputForm::OptionsOnly:
      for (std::size_t i = 0; i < row.options.size(); ++i)
        text +=
            (i == 0 ? "" : ", ") + names[i] +
            (row.options[i].kind == OptionKind::List ? ", ... the items of " : " the value of ") +
            optionName(row.options[i]);
      return "Each member is sent only when its option gives it: " + text +
             ". With none of them, the body is {}.";
  }
  return "";
}

std::string waitText(Method method) {
  // Built with its default values, so the page states the default deadlines and not those of a
  // particular client.
  const nodeapi::CallLimits limits;
  return "The command waits at most " +
         durationText(method == Method::Get ? limits.getDeadline : limits.postDeadline) +
         " for the reply.";
}

std::string requestIntro() {
  return "One request to the node that --" + std::string(kNodeOption) + " names:";
}

constexpr std::string_view kReplyAsJson =
    "the node's reply as indented JSON, the members of each object sorted by key (a reply that "
    "is not JSON is shown as it came)";

std::string outputText(const LeafRow& row, const std::vector<std::string>& names) {
  std::string line;
  // The echo is asked for before the fixed line, in the same order as in writeLine, so the page
  // names the line a run would print.
  if (row.echo) {
    line = "a line of " + inQuotes(row.echo->before) + " and " + names[0];
    if (row.echo->limit)
      line += " (its first " + std::to_string(*row.echo->limit) +
              " bytes, followed by \"...\" when it is longer)";
    if (!row.echo->after.empty()) line += " and " + inQuotes(row.echo->after);
    line += ", then ";
  } else if (!row.line.empty()) {
    line = "the line " + inQuotes(row.line) + ", then ";
  }
  return "On success, standard output gets " + line + std::string(kReplyAsJson) + ".";
}

}  // namespace

std::vector<cli::ManualSection> leafManual(const LeafRow& row) {
  const std::vector<std::string> names = inputNames(row);
  std::string request = requestIntro() + "\n\n" + requestBlock(row, names) + "\n\n";
  // A leaf without inputs gives an empty text here, and skipping it avoids a stray space. Each
  // optional sentence brings its own space at the end, so waitText can follow whichever of them
  // were added.
  if (const std::string inputs = inputsText(row, names); !inputs.empty()) request += inputs + " ";
  if (row.method == Method::Get && !row.options.empty())
    request += "The value is percent-encoded in the query. ";
  if (row.method == Method::Post)
    request += "The body is compact JSON (Content-Type: application/json), keys in this order. ";
  request += waitText(row.method);
  return {{"REQUEST", {{"", request}}}, {"OUTPUT", {{"", outputText(row, names)}}}};
}

std::vector<cli::ManualSection> layoutManual(const LayoutRow& row) {
  // Names the GET deadline directly, since a layout row has no method to choose and its handler
  // always sends a GET.
  const std::string request = requestIntro() + "\n\n\tGET /api/v1/" + std::string(row.operation) +
                              "\n\n" + waitText(Method::Get);
  return {{"REQUEST", {{"", request}}},
          {"OUTPUT",
           {{"",
             "On success, standard output gets a summary read from the node's reply, in a "
             "layout of its own; the reply itself is not shown."}}}};
}

}  // namespace viravi::commands
