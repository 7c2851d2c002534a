// Most leaves share one shape: resolve inputs, maybe refuse, send one request,
// print one line and the reply. Such a leaf is described by one row of data
// and run by one generic handler; only the commands with layouts of their own
// carry code of their own.
#pragma once

#include <cstddef>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "commands/completion_lookups.h"
#include "commands/inputs.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {

enum class Method { Get, Post };

/// How a leaf turns its options and positional arguments into inputs.
enum class InputForm {
  None,        ///< no inputs; positional arguments are ignored
  One,         ///< one-input form, fed by option 0
  Two,         ///< two-input form, fed by options 0 and 1
  List,        ///< list form, fed by list option 0 and every positional argument
  OptionsOnly  ///< each option is optional and sent only when not empty
};

struct OptionDecl {
  std::string_view name;
  char shorthand;  ///< 0 for none
  bool isList;
  std::string_view help;
  std::string_view key;  ///< body or query key that the option's input feeds
};

/// Echo the whole first input in the line before the body.
inline constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

struct LeafRow {
  std::string_view usage;
  std::string_view description;
  Method method;
  std::string_view operation;  ///< path below "/api/v1/"
  InputForm form;
  std::vector<OptionDecl> options;
  std::string_view missingMessage;  ///< failure line when a required input is empty
  std::string_view failurePrefix;   ///< failure line before the client's error text
  std::string_view line;           ///< line before the reply body ("%s": echoed input); empty: none
  std::size_t echoLimit = kWhole;  ///< `shorten` limit for the echoed first input
  std::vector<std::pair<std::string_view, std::string_view>> fixedBody = {};
  Lookup firstInputLookup = Lookup::None;  ///< what completion offers for the first input
};

/// Thrown when memory runs out while a successful reply is being shown. The
/// request was carried out: the failure line must say that the reply could
/// not be shown, not that the request failed, and what is already written
/// of the reply must not reach standard output. The entry point catches it.
class ReplyNotShown : public std::exception {
 public:
  const char* what() const noexcept override { return "❌ 显示响应失败: out of memory\n"; }
};

/// Runs show(), turning memory running out into ReplyNotShown.
template <typename Show>
void showReply(Show show) {
  try {
    show();
  } catch (const std::bad_alloc&) {
    throw ReplyNotShown();
  }
}

/// Declares the leaf described by `row` under `parent`; `row` must outlive the run.
cli::Command& addLeaf(cli::Command& parent, const LeafRow& row);

/// Declares a leaf without inputs that shows the reply of a GET of
/// `operation` in a layout of its own: show(body, out).
template <typename Show>
cli::Command& addLayoutLeaf(cli::Command& parent, std::string usage, std::string description,
                            std::string_view operation, Show show) {
  return parent.add(std::move(usage), std::move(description))
      .handler([operation, show](cli::Command& cmd, const std::vector<std::string>&, cli::Io& io) {
        const nodeapi::ApiResult result = nodeapi::apiGet(cmd.text("node"), operation);
        if (!result.ok()) return reportFailure(io, "❌ ", *result.error);
        showReply([&] { show(result.body, io.out); });
        return 0;
      });
}

}  // namespace viravi::commands
