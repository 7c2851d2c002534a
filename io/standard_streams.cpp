#include "io/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <iostream>

#include "terminal/terminal_text.h"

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

StandardStreams::StandardStreams()
    : StandardStreams({std::cout, STDOUT_FILENO, isatty(STDOUT_FILENO) == 1},
                      {std::cerr, STDERR_FILENO, isatty(STDERR_FILENO) == 1}) {}

StandardStreams::StandardStreams(Channel out, Channel err)
    : out_(out.stream),
      err_(err.stream),
      outBuffer_(out.fd, kOutputCapacity, BrokenPipe::EndsProcess),
      // The exit status must tell of a failure even when nobody reads
      // standard error any more.
      errBuffer_(err.fd, kErrorCapacity, BrokenPipe::IsAnError),
      outFilter_(out.terminal ? std::make_unique<terminal::TerminalStreambuf>(outBuffer_)
                              : nullptr),
      errFilter_(err.terminal ? std::make_unique<terminal::TerminalStreambuf>(errBuffer_)
                              : nullptr),
      originalOut_(
          out_.rdbuf(outFilter_ ? static_cast<std::streambuf*>(outFilter_.get()) : &outBuffer_)),
      originalErr_(
          err_.rdbuf(errFilter_ ? static_cast<std::streambuf*>(errFilter_.get()) : &errBuffer_)) {
  holdIfClosed(out.fd);
  holdIfClosed(err.fd);
  restoreSigpipe();
}

StandardStreams::~StandardStreams() {
  // rdbuf() clears a stream's state; a failed write must stay visible.
  const auto outState = out_.rdstate();
  const auto errState = err_.rdstate();
  out_.rdbuf(originalOut_);
  err_.rdbuf(originalErr_);
  out_.setstate(outState);
  err_.setstate(errState);
}

void StandardStreams::setCompletionRequest() {
  completionRequest_ = true;
  // A completion request whose reader went away still ends with status 0,
  // so a broken pipe is only a failed write there.
  outBuffer_.setBrokenPipe(BrokenPipe::IsAnError);
}

int StandardStreams::finish(int status) {
  // A carriage return or an unfinished character held back by a filter is
  // written now: no more bytes will come to settle it.
  if (errFilter_) {
    err_.flush();
    errFilter_->finish();
  }
  // An abandoned run writes nothing more of its output: not even what the
  // filter holds back.
  if (outFilter_ && !abandoned_) {
    out_.flush();
    outFilter_->finish();
  }
  if (!abandoned_) outBuffer_.pubsync();
  const RunEnd end = endOfRun(status, outBuffer_.error(), completionRequest_);
  errBuffer_.sputn(end.report.data(), static_cast<std::streamsize>(end.report.size()));
  errBuffer_.pubsync();
  return end.status;
}

int StandardStreams::abandon(std::string_view failureLine) {
  abandoned_ = true;
  outBuffer_.discard();
  err_ << failureLine;
  return 1;
}

}  // namespace viravi::io
