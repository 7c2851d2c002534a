#include "io/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <iostream>

namespace viravi::io {
namespace {

constexpr std::size_t kOutputCapacity = 64 * 1024;
constexpr std::size_t kErrorCapacity = 8 * 1024;

/// The system's text for an errno, in lower case as a reason reads best
/// ("no space left on device").
std::string reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

/// A closed descriptor 1 or 2 would be given to the next file or socket the
/// run opens (the connection to the node, a library being loaded), and what
/// is meant for the user would be written there. /dev/null opened for
/// reading only holds the place, and every write to it fails as it would on
/// the closed descriptor (EBADF).
void holdIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int held = open("/dev/null", O_RDONLY);
  if (held < 0 || held == fd) return;
  dup2(held, fd);
  close(held);
}

/// SIGPIPE may come ignored or blocked from whatever started the run.
void restoreSigpipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace

RunEnd endOfRun(int status, int outputError, bool completionRequest) {
  if (status != 0 || outputError == 0 || completionRequest) return {status, ""};
  return {1, "❌ 写入标准输出失败: " + reason(outputError) + "\n"};
}

StandardStreams::StandardStreams(bool completionRequest)
    : completionRequest_(completionRequest),
      // A completion request whose reader went away still ends with status
      // 0, so a broken pipe is only a failed write there.
      out_(STDOUT_FILENO, kOutputCapacity,
           completionRequest ? BrokenPipe::IsAnError : BrokenPipe::EndsProcess),
      // The exit status must tell of a failure even when nobody reads
      // standard error any more.
      err_(STDERR_FILENO, kErrorCapacity, BrokenPipe::IsAnError),
      originalOut_(std::cout.rdbuf(&out_)),
      originalErr_(std::cerr.rdbuf(&err_)) {
  holdIfClosed(STDOUT_FILENO);
  holdIfClosed(STDERR_FILENO);
  restoreSigpipe();
}

StandardStreams::~StandardStreams() {
  std::cout.rdbuf(originalOut_);
  std::cerr.rdbuf(originalErr_);
}

int StandardStreams::finish(int status) {
  out_.pubsync();
  const RunEnd end = endOfRun(status, out_.error(), completionRequest_);
  if (!end.report.empty()) std::cerr << end.report;
  err_.pubsync();
  return end.status;
}

}  // namespace viravi::io
