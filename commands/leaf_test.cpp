// A leaf row is checked against its input form when it is registered: a row
// whose options do not fit its form, or that cannot write its line, is a
// fault found at start-up, not when the leaf first runs.
#include "commands/leaf.h"

#include <gtest/gtest.h>

#include "cli/command.h"

namespace viravi::commands {
namespace {

/// A sound row of each input form, to be broken one field at a time.
LeafRow soundRow(InputForm form) {
  // The defaults matter to the callers: Post, because a GET row may carry at most one input, and a
  // failure prefix, because a row without one is a fault in itself.
  LeafRow row{.usage = "leaf",
              .description = "a leaf",
              .method = Method::Post,
              .operation = "x/leaf",
              .form = form,
              .failurePrefix = "❌ "};
  // The names chosen here and for the second option below reappear in the expected fault texts, as
  // in "option --caps" and "option --text".
  const OptionDecl text{.name = "id", .shorthand = 'i', .help = "ID", .key = "id"};
  const OptionDecl list{.name = "caps", .kind = OptionKind::List, .help = "caps", .key = "caps"};
  switch (form) {
    // No missing message is set for this form or for OptionsOnly: neither has a required input,
    // and rowError refuses a message that could not be used.
    case InputForm::None:
      break;
    case InputForm::One:
      row.options = {text};
      row.missingMessage = "❌ missing";
      // An echo needs a first text input, which the List form lacks. The case that adds a fixed
      // line relies on this echo being set already.
      row.echo = EchoLine{.before = "done: ", .limit = 16};
      break;
    case InputForm::Two:
      row.options = {text, {.name = "text", .help = "text", .key = "text"}};
      row.missingMessage = "❌ missing";
      break;
    case InputForm::List:
      row.options = {list};
      row.missingMessage = "❌ missing";
      break;
    case InputForm::OptionsOnly:
      // One option of each kind, since this form accepts both, while the other forms insist on the
      // kind they take.
      row.options = {text, list};
      break;
  }
  return row;
}

TEST(LeafRowCheck, SoundRowsPass) {
  for (const InputForm form :
       {InputForm::None, InputForm::One, InputForm::Two, InputForm::List, InputForm::OptionsOnly}) {
    EXPECT_EQ(rowError(soundRow(form)), std::nullopt) << static_cast<int>(form);
  }
  // Every row from soundRow is a Post, so a GET is tried separately. One input and no fixed body
  // keep it within what a GET may carry, and its text option gives the look-up an input to
  // complete.
  LeafRow get = soundRow(InputForm::One);
  get.method = Method::Get;
  get.firstInputLookup = Lookup::GroupIds;
  EXPECT_EQ(rowError(get), std::nullopt);
}

TEST(LeafRowCheck, AFormItsOptionsDoNotFitIsAFault) {
  const struct {
    const char* name;
    InputForm form;
    // A plain function pointer is enough because the lambdas capture nothing; each changes the row
    // it is handed in place.
    void (*breakRow)(LeafRow&);
    std::string fault;
  } cases[] = {
      {"two inputs, one option", InputForm::Two, [](LeafRow& r) { r.options.pop_back(); },
       "its input form takes 2 option(s), not 1"},
      {"one input, two options", InputForm::One,
       [](LeafRow& r) { r.options.push_back(r.options[0]); },
       "its input form takes 1 option(s), not 2"},
      {"no inputs, an option", InputForm::None,
       [](LeafRow& r) { r.options = {{.name = "id", .key = "id"}}; },
       "its input form takes 0 option(s), not 1"},
      {"a list form on a text option", InputForm::List,
       [](LeafRow& r) { r.options[0].kind = OptionKind::Text; },
       "option --caps is not of the kind its input form takes"},
      {"a text form on a list option", InputForm::Two,
       [](LeafRow& r) { r.options[1].kind = OptionKind::List; },
       "option --text is not of the kind its input form takes"},
      {"options only, without options", InputForm::OptionsOnly,
       [](LeafRow& r) { r.options.clear(); }, "an options-only form without options"},
      {"an option without a key", InputForm::One, [](LeafRow& r) { r.options[0].key = {}; },
       "an option without a name or a key"},
      {"inputs without their message", InputForm::List, [](LeafRow& r) { r.missingMessage = {}; },
       "inputs without a message for when one is missing"},
      {"a message without inputs", InputForm::OptionsOnly,
       [](LeafRow& r) { r.missingMessage = "❌ missing"; },
       "a missing-input message but no required input"},
      {"an echo and a fixed line", InputForm::One, [](LeafRow& r) { r.line = "done"; },
       "both a fixed line and an echo line"},
      {"an echo without a first input", InputForm::List,
       [](LeafRow& r) { r.echo = EchoLine{.before = "done: "}; },
       "an echo line without a first text input"},
      {"a GET of two inputs", InputForm::Two, [](LeafRow& r) { r.method = Method::Get; },
       "a GET carries at most one input and no body"},
      {"a GET with a body", InputForm::None,
       [](LeafRow& r) {
         r.method = Method::Get;
         // The form has no inputs, so it is the fixed body, not the number of inputs, that makes
         // this GET a fault.
         r.fixedBody = {{"role", "user"}};
       },
       "a GET carries at most one input and no body"},
      {"a look-up without a first input", InputForm::List,
       [](LeafRow& r) { r.firstInputLookup = Lookup::PeerIds; },
       "a completion look-up without a first text input"},
      {"no operation", InputForm::None, [](LeafRow& r) { r.operation = {}; },
       "no usage or no operation"},
      {"no failure prefix", InputForm::None, [](LeafRow& r) { r.failurePrefix = {}; },
       "no failure prefix"},
  };
  for (const auto& c : cases) {
    // A fresh row for each case keeps one case's damage out of the next.
    LeafRow row = soundRow(c.form);
    c.breakRow(row);
    // If rowError finds nothing, the comparison fails showing "(sound)" in place of the expected
    // text.
    EXPECT_EQ(rowError(row).value_or("(sound)"), c.fault) << c.name;
  }
}

TEST(LeafRowCheck, AFaultyRowStopsTheProgramWhenRegisteredInEveryBuild) {
  // Static, because addLeaf requires the row to outlive the run.
  static LeafRow row = soundRow(InputForm::Two);
  row.options.pop_back();
  cli::Command parent("parent", "p");
  // EXPECT_DEATH runs addLeaf in a child process, so the stop does not end the test program, and
  // matches the text against the child's standard error. The pattern is a regular expression,
  // hence the escaped parentheses. An empty client factory will do, as no command is run.
  EXPECT_DEATH(addLeaf(parent, row, {}),
               "leaf row \"leaf\": its input form takes 2 option\\(s\\), not 1");
}

}  // namespace
}  // namespace viravi::commands
