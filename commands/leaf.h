// Most leaves share one shape: resolve inputs, maybe refuse, send one request,
// print one line and the reply. Such a leaf is described by one row of data
// and run by one generic handler; the four commands with a layout of their
// own are rows too, naming the function that shows their reply.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cli/command.h"
#include "commands/completion_lookups.h"
#include "commands/context.h"
#include "io/writer.h"

namespace viravi::commands {

enum class Method { Get, Post };

/// A list of at most N items, held in place. A row made of these, of views
/// and of enumerators is a constant the compiler lays out: the program's
/// start-up runs no code for its rows and registers no destructor for them.
/// More than N items do not compile in a constant row, and throw elsewhere.
template <typename T, std::size_t N>
class FixedList {
 public:
  constexpr FixedList() = default;
  constexpr FixedList(std::initializer_list<T> items) {  // NOLINT(google-explicit-constructor)
    for (const T& item : items) push_back(item);
  }

  constexpr void push_back(const T& item) {
    if (size_ == N) throw std::length_error("commands: a row's list is full");
    items_[size_++] = item;
  }
  constexpr void pop_back() { --size_; }
  constexpr void clear() { size_ = 0; }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T& operator[](std::size_t i) { return items_[i]; }
  constexpr const T& operator[](std::size_t i) const { return items_[i]; }
  constexpr T* begin() { return items_.data(); }
  constexpr T* end() { return items_.data() + size_; }
  constexpr const T* begin() const { return items_.data(); }
  constexpr const T* end() const { return items_.data() + size_; }

 private:
  std::array<T, N> items_ = {};
  std::size_t size_ = 0;
};

/// How a leaf turns its options and positional arguments into inputs.
enum class InputForm {
  None,        ///< no options, no inputs; positional arguments are ignored
  One,         ///< one text option; the input from it or positional argument 1
  Two,         ///< two text options, each feeding its own input (see resolveTwo)
  List,        ///< one list option; its items and every positional argument
  OptionsOnly  ///< each option is optional and sent only when not empty
};

/// What an option of a leaf holds.
enum class OptionKind { Text, List };

/// One option of a leaf, and the body or query key its input feeds.
struct OptionDecl {
  cli::StaticText name = {};
  char shorthand = 0;  ///< 0 for none
  OptionKind kind = OptionKind::Text;
  cli::StaticText help = {};
  std::string_view key = {};
};

/// A line before the reply body that echoes the first input between two
/// fixed texts, cut to `limit` bytes by `shorten` when a limit is given.
struct EchoLine {
  std::string_view before = {};
  std::string_view after = {};
  std::optional<std::size_t> limit = std::nullopt;
};

struct LeafRow {
  cli::StaticText usage = {};
  cli::StaticText description = {};
  Method method = Method::Get;
  std::string_view operation = {};  ///< path below "/api/v1/"
  InputForm form = InputForm::None;
  FixedList<OptionDecl, 3> options = {};
  std::string_view missingMessage = {};         ///< failure line when a required input is empty
  std::string_view failurePrefix = {};          ///< failure line before the client's error text
  std::string_view line = {};                   ///< fixed line before the reply body; empty: none
  std::optional<EchoLine> echo = std::nullopt;  ///< the line, when it echoes the first input
  FixedList<std::pair<std::string_view, std::string_view>, 2> fixedBody = {};
  Lookup firstInputLookup = Lookup::None;  ///< what completion offers for the first input
  cli::ManualNotesMaker notes = nullptr;   ///< what it is for, its examples, a sample reply
};

// Options and lines that several rows share, declared once.
inline constexpr OptionDecl kGroupIdOption{
    .name = "id", .shorthand = 'i', .help = "群组 ID", .key = "group_id"};
inline constexpr OptionDecl kTaskIdOption{
    .name = "id", .shorthand = 'i', .help = "任务 ID", .key = "task_id"};
inline constexpr OptionDecl kReceiverDidOption{
    .name = "did", .shorthand = 'd', .help = "接收方 DID", .key = "receiver_did"};
inline constexpr OptionDecl kMessageTextOption{
    .name = "message", .shorthand = 'm', .help = "消息内容", .key = "text"};
inline constexpr std::string_view kNeedId = "❌ 需要指定 --id/-i 参数";
inline constexpr std::string_view kNeedDid = "❌ 需要指定 --did/-d 参数";
/// The failure prefix of a row whose failure line names no action.
inline constexpr std::string_view kFailed = "❌ ";

/// Shows a reply body in a layout of its own (layouts.h).
using Layout = void (*)(std::string_view body, io::Writer& out);

/// A leaf without inputs that shows the reply of a GET of `operation` in its
/// layout; a failure is "❌ " and the client's error text.
struct LayoutRow {
  cli::StaticText usage = {};
  cli::StaticText description = {};
  std::string_view operation = {};
  Layout layout = nullptr;
  cli::ManualNotesMaker notes = nullptr;  ///< what it is for, its examples, a sample reply
};

/// What is wrong with `row` as declared: an input form its options do not
/// fit, a line it cannot write, a message it lacks. Nothing for a sound row.
std::optional<std::string> rowError(const LeafRow& row);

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

/// Declares the leaf described by `row` under `parent`; `row` must outlive
/// the run. A row that rowError finds fault with stops the program here, in
/// every build, with the row's usage and the fault (the tests declare every
/// leaf).
cli::Command& addLeaf(cli::Command& parent, const LeafRow& row,
                      const SharedClientFactory& makeClient);

/// Declares the layout leaf described by `row` under `parent`; `row` must
/// outlive the run.
cli::Command& addLayoutLeaf(cli::Command& parent, const LayoutRow& row,
                            const SharedClientFactory& makeClient);

}  // namespace viravi::commands
