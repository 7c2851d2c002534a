// The terminal filter's place on the way out: the standard streams put a
// TerminalSink between the writer and the descriptor of each stream that a
// terminal reads, so that text from the node reaches a terminal only in a
// form that cannot drive it (terminal/terminal_text.h), while pipes and
// files get every byte as it is.
#pragma once

#include <string>
#include <string_view>

#include "io/writer.h"
#include "terminal/terminal_text.h"

namespace viravi::io {

/// Rewrites everything written to it for a terminal and hands it on to
/// `target`. A carriage return or an unfinished character at the end of a
/// piece is held back until the bytes after it arrive (or finish()), so the
/// writer may drain at any point without changing what is shown.
class TerminalSink final : public Sink {
 public:
  explicit TerminalSink(Sink& target) : target_(target) {}

  int write(std::string_view bytes) override;
  int finish() override;

 private:
  int writeShown();

  Sink& target_;
  terminal::TerminalText text_;
  std::string shown_;
};

}  // namespace viravi::io
