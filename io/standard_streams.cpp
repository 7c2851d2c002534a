#include "io/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>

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
    : StandardStreams({STDOUT_FILENO, isatty(STDOUT_FILENO) == 1},
                      {STDERR_FILENO, isatty(STDERR_FILENO) == 1}) {}

StandardStreams::StandardStreams(Channel out, Channel err)
    : outDescriptor_(out.fd, BrokenPipe::EndsProcess),
      // The exit status must tell of a failure even when nobody reads
      // standard error any more.
      errDescriptor_(err.fd, BrokenPipe::IsAnError),
      outTerminal_(out.terminal ? std::optional<TerminalSink>(std::in_place, outDescriptor_)
                                : std::nullopt),
      errTerminal_(err.terminal ? std::optional<TerminalSink>(std::in_place, errDescriptor_)
                                : std::nullopt),
      out_(outTerminal_ ? static_cast<Sink&>(*outTerminal_) : outDescriptor_, kOutputCapacity),
      err_(errTerminal_ ? static_cast<Sink&>(*errTerminal_) : errDescriptor_, kErrorCapacity) {
  holdIfClosed(out.fd);
  holdIfClosed(err.fd);
  restoreSigpipe();
}

StandardStreams::~StandardStreams() = default;

void StandardStreams::setCompletionRequest() {
  completionRequest_ = true;
  // A completion request whose reader went away still ends with status 0,
  // so a broken pipe is only a failed write there.
  outDescriptor_.setBrokenPipe(BrokenPipe::IsAnError);
}

int StandardStreams::finish(int status) {
  // A carriage return or an unfinished character held back by a filter is
  // written now: no more bytes will come to settle it. An abandoned run
  // writes nothing more of its output, not even that.
  err_.finish();
  if (!abandoned_) out_.finish();
  const RunEnd end = endOfRun(status, out_.error(), completionRequest_);
  err_.append(end.report);
  err_.flush();
  return end.status;
}

int StandardStreams::abandon(std::string_view failureLine) {
  abandoned_ = true;
  out_.discard();
  err_.append(failureLine);
  err_.flush();
  return 1;
}

}  // namespace viravi::io
