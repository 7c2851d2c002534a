/*
 * Turns constant rows into working commands. At declaration, addLeaf checks the row, declares its
 * options and argument rule, and installs the handler, completer and manual. At run time the
 * handler builds a Context from the parsed values, and runLeaf resolves the inputs, sends one
 * request and prints the reply. Rows are captured by reference and must outlive the command tree.
 * The run-time helpers index row.options without checking, relying on rowError having passed the
 * row first.
 */
#include "commands/leaf.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "commands/inputs.h"
#include "commands/leaf_manual.h"
#include "commands/text_format.h"
#include "json/json.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {
namespace {

/// The inputs of one run, in the order of the row's options.
struct Inputs {
  // One entry for form One, two for Two, none otherwise; entry i belongs to row.options[i].
  std::vector<std::string> texts;
  std::vector<std::string> list;
  // Stays false for None and OptionsOnly, which require nothing.
  bool missing = false;
};

// An empty text counts as missing, so an option given as "" without a positional argument is
// reported like one left out.
Inputs resolveInputs(const LeafRow& row, const cli::Values& values,
                     const std::vector<std::string>& args) {
  Inputs in;
  switch (row.form) {
    case InputForm::None:
      break;
    case InputForm::One:
      in.texts.push_back(resolveOne(values.text(row.options[0].name), args));
      in.missing = in.texts[0].empty();
      break;
    case InputForm::Two: {
      auto [first, second] =
          resolveTwo(values.text(row.options[0].name), values.text(row.options[1].name), args);
      // Tested before the moves below, which leave both strings with unspecified contents.
      in.missing = first.empty() || second.empty();
      in.texts = {std::move(first), std::move(second)};
      break;
    }
    case InputForm::List:
      in.list = resolveList(values.list(row.options[0].name), args);
      // Only an empty list is missing; a list holding one empty text is not.
      in.missing = in.list.empty();
      break;
    // These options are all optional, so buildPayload reads them straight from the parsed values.
    case InputForm::OptionsOnly:
      break;
  }
  return in;
}

/// Fills the request body of a POST from the resolved inputs.
nodeapi::Payload buildPayload(const LeafRow& row, const cli::Values& values, const Inputs& in) {
  nodeapi::Payload body;
  // Written first, so an input with the same key replaces the fixed value.
  for (const auto& [key, value] : row.fixedBody) body[std::string(key)] = std::string(value);
  switch (row.form) {
    case InputForm::One:
    case InputForm::Two:
      for (std::size_t i = 0; i < in.texts.size(); ++i)
        body[std::string(row.options[i].key)] = in.texts[i];
      break;
    case InputForm::List:
      body[std::string(row.options[0].key)] = in.list;
      break;
    case InputForm::OptionsOnly:
      // An option left empty adds no key at all, so the node cannot tell it from one not given.
      for (const OptionDecl& option : row.options) {
        if (option.kind == OptionKind::List) {
          if (const auto& items = values.list(option.name); !items.empty())
            body[std::string(option.key)] = items;
        } else if (const auto& text = values.text(option.name); !text.empty()) {
          body[std::string(option.key)] = text;
        }
      }
      break;
    case InputForm::None:
      break;
  }
  return body;
}

/// A GET carries at most one input, as the query.
nodeapi::Query buildQuery(const LeafRow& row, const Inputs& in) {
  // Empty for form None. rowError allows a GET no form but None and One, so the first text is the
  // whole input.
  if (in.texts.empty()) return {};
  return {{std::string(row.options[0].key), in.texts[0]}};
}

// front() relies on rowError, which allows an echo only with forms One and Two. A row with neither
// echo nor line prints just the reply.
void writeLine(const LeafRow& row, const Inputs& in, io::Writer& out) {
  if (row.echo) {
    const EchoLine& echo = *row.echo;
    const std::string& first = in.texts.front();
    out << echo.before << (echo.limit ? shorten(first, *echo.limit) : first) << echo.after << '\n';
  } else if (!row.line.empty()) {
    out << row.line << '\n';
  }
}

int runLeaf(const LeafRow& row, Context& context, const cli::Invocation& call) {
  const Inputs in = resolveInputs(row, call.values, call.args);
  // Checked before sending, so an incomplete command line causes no request.
  if (in.missing) return reportMissingInput(call.command, context, row.missingMessage);

  const nodeapi::ApiResult result =
      row.method == Method::Get
          ? context.client.get(row.operation, buildQuery(row, in))
          : context.client.post(row.operation, buildPayload(row, call.values, in));
  if (!result.ok()) return reportFailure(context, row.failurePrefix, *result.error);

  // Reached only after a successful request, so a line announcing success never precedes a
  // failure.
  showReply([&] {
    writeLine(row, in, context.out);
    json::printJson(result.body, context.out);
  });
  return 0;
}

/// The number of options each input form takes, and the kind of the first.
struct FormShape {
  std::size_t options;
  OptionKind kind;
};

// No shape for OptionsOnly: it takes one or more options of either kind, which rowError checks
// apart. For None the kind is irrelevant, as there is no option to compare.
std::optional<FormShape> shapeOf(InputForm form) {
  switch (form) {
    case InputForm::None:
      return FormShape{0, OptionKind::Text};
    case InputForm::One:
      return FormShape{1, OptionKind::Text};
    case InputForm::Two:
      return FormShape{2, OptionKind::Text};
    case InputForm::List:
      return FormShape{1, OptionKind::List};
    case InputForm::OptionsOnly:
      break;
  }
  return std::nullopt;
}

/// Stops the program at a faulty row, before a leaf could read options it
/// lacks; the unit suite declares every row, so no such build passes it.
/// Through write(2), which the program imports anyway: each further
/// imported function is bound on every start.
[[noreturn]] void rejectRow(const LeafRow& row, const std::string& fault) {
  const std::string message =
      "commands: leaf row \"" + std::string(row.usage) + "\": " + fault + "\n";
  // The result is deliberately ignored: the program aborts whether or not the message got out.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
  std::abort();
}

cli::Command& declareOptions(cli::Command& leaf, const LeafRow& row) {
  for (const OptionDecl& option : row.options) {
    if (option.kind == OptionKind::List)
      leaf.listOption(option.name, option.shorthand, option.help);
    else
      leaf.textOption(option.name, option.shorthand, option.help);
  }
  return leaf;
}

}  // namespace

// Returns the first fault found, or nothing for a usable row. A form Two row with one option, for
// example, gives "its input form takes 2 option(s), not 1".
std::optional<std::string> rowError(const LeafRow& row) {
  if (row.usage.empty() || row.operation.empty()) return "no usage or no operation";
  if (row.failurePrefix.empty()) return "no failure prefix";
  const bool takesInputs = row.form != InputForm::None && row.form != InputForm::OptionsOnly;
  if (const std::optional<FormShape> shape = shapeOf(row.form)) {
    if (row.options.size() != shape->options)
      return "its input form takes " + std::to_string(shape->options) + " option(s), not " +
             std::to_string(row.options.size());
    for (const OptionDecl& option : row.options)
      if (option.kind != shape->kind)
        return "option --" + std::string(option.name) + " is not of the kind its input form takes";
  } else if (row.options.empty()) {
    return "an options-only form without options";
  }
  for (const OptionDecl& option : row.options)
    if (option.name.empty() || option.key.empty()) return "an option without a name or a key";
  // Equal values are the fault: true and true is a required input without a message, false and
  // false a message without a required input.
  if (takesInputs == row.missingMessage.empty())
    return takesInputs ? "inputs without a message for when one is missing"
                       : "a missing-input message but no required input";
  if (row.echo && !row.line.empty()) return "both a fixed line and an echo line";
  if (row.echo && row.form != InputForm::One && row.form != InputForm::Two)
    return "an echo line without a first text input";
  // buildQuery sends only the first text, so further inputs or a fixed body would be dropped
  // without notice.
  if (row.method == Method::Get && (row.form == InputForm::Two || row.form == InputForm::List ||
                                    row.form == InputForm::OptionsOnly || !row.fixedBody.empty()))
    return "a GET carries at most one input and no body";
  if (row.firstInputLookup != Lookup::None && row.form != InputForm::One &&
      row.form != InputForm::Two)
    return "a completion look-up without a first text input";
  return std::nullopt;
}

cli::Command& addLeaf(cli::Command& parent, const LeafRow& row,
                      const SharedClientFactory& makeClient) {
  // Has to come first: everything after it trusts the row's form and options to agree.
  if (const auto fault = rowError(row)) rejectRow(row, *fault);
  cli::Command& leaf = declareOptions(parent.add(row.usage, row.description), row);
  switch (row.form) {
    case InputForm::One:
      // The minimum is 0 because the input may come from its option instead; having neither is
      // caught later by resolveInputs.
      leaf.args(cli::ArgRule::range(0, 1));
      break;
    case InputForm::Two:
      leaf.args(cli::ArgRule::range(0, 2));
      break;
    case InputForm::List:
      leaf.args(cli::ArgRule::minimum(0));
      break;
    case InputForm::None:
    case InputForm::OptionsOnly:
      break;
  }
  // The client is made anew for each run, since the node depends on that line's values.
  leaf.handler([&row, makeClient](const cli::Invocation& call, cli::Io& io) {
    Context context{(*makeClient)(call.values), io.out, io.err};
    return runLeaf(row, context, call);
  });
  // Must follow declareOptions: the completer attaches to the leaf's first option and does nothing
  // while there is none.
  completeFirstInput(leaf, row.firstInputLookup, makeClient);
  leaf.manual([&row] { return leafManual(row); }).manualNotes(row.notes);
  return leaf;
}

// For replies with a layout of their own: a plain GET with no inputs, query or JSON printing. Rows
// are not passed through rowError here, and they too must outlive the tree.
cli::Command& addLayoutLeaf(cli::Command& parent, const LayoutRow& row,
                            const SharedClientFactory& makeClient) {
  return parent.add(row.usage, row.description)
      .manual([&row] { return layoutManual(row); })
      .manualNotes(row.notes)
      .handler([&row, makeClient](const cli::Invocation& call, cli::Io& io) {
        Context context{(*makeClient)(call.values), io.out, io.err};
        const nodeapi::ApiResult result = context.client.get(row.operation);
        if (!result.ok()) return reportFailure(context, "❌ ", *result.error);
        showReply([&] { row.layout(result.body, context.out); });
        return 0;
      });
}

}  // namespace viravi::commands
