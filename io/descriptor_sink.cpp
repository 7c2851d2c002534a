#include "io/descriptor_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace viravi::io {
namespace {

/// Ends the process the way SIGPIPE at its default does. Reached only when
/// the signal did not end the process already, because something in the
/// process had set it to be ignored or blocked.
[[noreturn]] void endByBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);
}

/// While it lives, a write to a pipe without a reader fails with EPIPE
/// instead of raising SIGPIPE.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace

int DescriptorSink::write(std::string_view bytes) {
  if (brokenPipe_ == BrokenPipe::IsAnError) {
    const SigpipeIgnored ignored;
    return writeEach(bytes);
  }
  const int error = writeEach(bytes);
  if (error == EPIPE) endByBrokenPipe();
  return error;
}

int DescriptorSink::writeEach(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t count = bytes.size();
  while (count > 0) {
    const ssize_t written = ::write(fd_, at, count);
    if (written > 0) {
      at += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

}  // namespace viravi::io
