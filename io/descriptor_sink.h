// The sink behind standard output and standard error: it writes to a file
// descriptor itself, so the reason of a failed write (a full disk, a closed
// descriptor) is known exactly and can be told to the user.
#pragma once

#include <string_view>

#include "io/writer.h"

namespace viravi::io {

/// What a write does when the reader of a pipe has gone away.
enum class BrokenPipe {
  /// The process ends by SIGPIPE at once, as the standard tools do, even if
  /// something left that signal ignored or blocked.
  EndsProcess,
  /// The write fails with EPIPE like any other failed write; the process
  /// goes on.
  IsAnError,
};

/// Writes each piece to a descriptor in whole: a short write or an
/// interrupted one is continued, and a non-blocking descriptor that is full
/// is waited for, so a slow reader loses nothing.
class DescriptorSink final : public Sink {
 public:
  DescriptorSink(int fd, BrokenPipe brokenPipe) : fd_(fd), brokenPipe_(brokenPipe) {}

  /// Changes what later writes do when the reader of a pipe has gone away.
  void setBrokenPipe(BrokenPipe brokenPipe) { brokenPipe_ = brokenPipe; }

  int write(std::string_view bytes) override;

 private:
  int writeEach(std::string_view bytes);

  const int fd_;
  BrokenPipe brokenPipe_;
};

}  // namespace viravi::io
