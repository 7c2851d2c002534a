// Standard output and standard error of one run, and how the run ends when
// its output could not be written. Output lost to a full disk or a closed
// descriptor must not pass for success: a script that saves a reply would
// keep a truncated file and be told that all went well.
#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>

#include "io/descriptor_streambuf.h"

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

/// While it lives, std::cout and std::cerr write through DescriptorStreambufs
/// of their own. On creation it also makes sure that SIGPIPE is at its
/// default, so a run whose reader has gone away ends as the standard tools
/// do, and that a closed standard output or standard error cannot be taken
/// over by a file or socket the run opens. Create it before anything is
/// written and keep it until finish has been called.
class StandardStreams {
 public:
  explicit StandardStreams(bool completionRequest);
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  /// Writes what is still buffered, then reports a lost output as endOfRun
  /// says; returns the exit status of the run.
  int finish(int status);

 private:
  const bool completionRequest_;
  DescriptorStreambuf out_;
  DescriptorStreambuf err_;
  std::streambuf* const originalOut_;
  std::streambuf* const originalErr_;
};

}  // namespace viravi::io
