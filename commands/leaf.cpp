#include "commands/leaf.h"

#include <ostream>
#include <string>

#include "commands/inputs.h"
#include "commands/text_format.h"
#include "json/json.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {
namespace {

/// The inputs of one run, in the order of the row's options.
struct Inputs {
  std::vector<std::string> texts;
  std::vector<std::string> list;
  bool missing = false;
};

Inputs resolveInputs(const LeafRow& row, const cli::Command& cmd,
                     const std::vector<std::string>& args) {
  Inputs in;
  switch (row.form) {
    case InputForm::None:
      break;
    case InputForm::One:
      in.texts.push_back(resolveOne(cmd.text(row.options[0].name), args));
      in.missing = in.texts[0].empty();
      break;
    case InputForm::Two: {
      auto [first, second] =
          resolveTwo(cmd.text(row.options[0].name), cmd.text(row.options[1].name), args);
      in.missing = first.empty() || second.empty();
      in.texts = {std::move(first), std::move(second)};
      break;
    }
    case InputForm::List:
      in.list = resolveList(cmd.list(row.options[0].name), args);
      in.missing = in.list.empty();
      break;
    case InputForm::OptionsOnly:
      break;
  }
  return in;
}

/// Fills the request body of a POST from the resolved inputs.
nodeapi::Payload buildPayload(const LeafRow& row, const cli::Command& cmd, const Inputs& in) {
  nodeapi::Payload body;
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
      for (const OptionDecl& option : row.options) {
        if (option.isList) {
          if (const auto& items = cmd.list(option.name); !items.empty())
            body[std::string(option.key)] = items;
        } else if (const auto& text = cmd.text(option.name); !text.empty()) {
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
  if (in.texts.empty()) return {};
  return {{std::string(row.options[0].key), in.texts[0]}};
}

void writeLine(const LeafRow& row, const Inputs& in, std::ostream& out) {
  if (row.line.empty()) return;
  const std::size_t slot = row.line.find("%s");
  if (slot == std::string_view::npos) {
    out << row.line << '\n';
    return;
  }
  const std::string_view first = in.texts.empty() ? std::string_view() : in.texts[0];
  out << row.line.substr(0, slot)
      << (row.echoLimit == kWhole ? std::string(first) : shorten(first, row.echoLimit))
      << row.line.substr(slot + 2) << '\n';
}

int runLeaf(const LeafRow& row, cli::Command& cmd, const std::vector<std::string>& args,
            cli::Io& io) {
  const Inputs in = resolveInputs(row, cmd, args);
  if (in.missing) return reportMissingInput(cmd, io, row.missingMessage);

  const std::string& node = cmd.text("node");
  const nodeapi::ApiResult result =
      row.method == Method::Get ? nodeapi::apiGet(node, row.operation, buildQuery(row, in))
                                : nodeapi::apiPost(node, row.operation, buildPayload(row, cmd, in));
  if (!result.ok()) return reportFailure(io, row.failurePrefix, *result.error);

  showReply([&] {
    writeLine(row, in, io.out);
    json::printJson(result.body, io.out);
  });
  return 0;
}

}  // namespace

cli::Command& addLeaf(cli::Command& parent, const LeafRow& row) {
  cli::Command& leaf = parent.add(std::string(row.usage), std::string(row.description));
  for (const OptionDecl& option : row.options) {
    if (option.isList)
      leaf.listOption(std::string(option.name), option.shorthand, std::string(option.help));
    else
      leaf.textOption(std::string(option.name), option.shorthand, std::string(option.help));
  }
  switch (row.form) {
    case InputForm::One:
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
  leaf.handler([&row](cli::Command& cmd, const std::vector<std::string>& args, cli::Io& io) {
    return runLeaf(row, cmd, args, io);
  });
  completeFirstInput(leaf, row.firstInputLookup);
  return leaf;
}

}  // namespace viravi::commands
