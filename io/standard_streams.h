// Standard output and standard error of one run, and how the run ends when
// its output could not be written. Output lost to a full disk or a closed
// descriptor must not pass for success: a script that saves a reply would
// keep a truncated file and be told that all went well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/descriptor_sink.h"
#include "io/terminal_sink.h"
#include "io/writer.h"

namespace viravi::io {

/// The exit status of a run and the line, if any, still to be written to
/// standard error.
struct RunEnd {
  int status;
  std::string report;
};

/// How a run ends, given the status its command returned, the errno of the
/// first failed write to standard output (0 for none) and whether it was a
/// completion request. A run that failed keeps its own message and status,
/// and a completion request succeeds silently whatever became of its output
/// (a shell shows whatever a completion function prints); any other run that
/// lost output fails with one line that says so and why.
RunEnd endOfRun(int status, int outputError, bool completionRequest);

/// One output stream: the descriptor it writes to, and whether a terminal
/// reads that descriptor.
struct Channel {
  int fd;
  bool terminal;
};

/// The output of one run, set up once and in one place: a Writer for
/// standard output and one for standard error, each over its descriptor,
/// and, when a terminal reads it, through the terminal filter
/// (io/terminal_sink.h): text from the node reaches a terminal only in a
/// form that cannot drive it, while pipes and files get every byte as it is.
///
/// On creation it also makes sure that SIGPIPE is at its default, so a run
/// whose reader has gone away ends as the standard tools do, and that a
/// closed standard output or standard error cannot be taken over by a file
/// or socket the run opens. Create it before anything is written and keep
/// it until finish has been called.
class StandardStreams {
 public:
  /// Descriptors 1 and 2.
  StandardStreams();
  /// The descriptors of `out` and `err`, for tests.
  StandardStreams(Channel out, Channel err);
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  /// Standard output.
  Writer& out() { return out_; }
  /// Standard error.
  Writer& err() { return err_; }

  /// The run turned out to be a completion request, whose output a shell
  /// reads: from now on a broken pipe on the output is only a failed write,
  /// and no lost output fails the run. Call it before the request writes.
  void setCompletionRequest();

  /// Writes what is still held back or buffered, then reports a lost output
  /// as endOfRun says; returns the exit status of the run.
  int finish(int status);

  /// Ends a run that could not go on: drops the output it has not written
  /// yet, so that no part of a result passes for the whole of it, and
  /// writes failureLine to standard error. Returns the exit status, 1.
  int abandon(std::string_view failureLine);

 private:
  bool completionRequest_ = false;
  bool abandoned_ = false;
  DescriptorSink outDescriptor_;
  DescriptorSink errDescriptor_;
  // The terminal filters, present only for a stream that a terminal reads.
  std::optional<TerminalSink> outTerminal_;
  std::optional<TerminalSink> errTerminal_;
  Writer out_;
  Writer err_;
};

}  // namespace viravi::io
