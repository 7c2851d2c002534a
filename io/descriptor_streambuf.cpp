/*
 * Buffers stream output and writes it to a descriptor, keeping the first errno in error_. Text
 * enters through xsputn or overflow; drain passes the buffered part to writeAll, which settles how
 * SIGPIPE is treated and leaves the loop to writeEach. Once error_ is set, nothing more is
 * written. Destruction does not drain the buffer, so the stream must be flushed before that.
 */
#include "io/descriptor_streambuf.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace viravi::io {
namespace {

/// Ends the process the way SIGPIPE at its default does. Reached only when
/// the signal did not end the process already, because something in the
/// process had set it to be ignored or blocked.
[[noreturn]] void endByBrokenPipe() {
  // The default action comes before the unblocking, because a SIGPIPE left pending by the failed
  // write is delivered as soon as it is unblocked.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  // The fallback if the signal still did not end the process: the status a shell reports for a
  // death by SIGPIPE, 141 where the signal is 13.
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
    // The disposition belongs to the whole process, so other threads ignore SIGPIPE too until the
    // destructor restores it.
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace

DescriptorStreambuf::DescriptorStreambuf(int fd, std::size_t capacity, BrokenPipe brokenPipe)
    : fd_(fd),
      capacity_(capacity),
      brokenPipe_(brokenPipe),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity)) {
  setp(buffer_.get(), buffer_.get() + capacity_);
}

// With a capacity of 16 and 10 bytes held, a piece of 6 just fits; one of 7 drains the 10 and is
// then buffered; one of 16 drains them and goes out directly. The drain comes first to keep the
// order.
std::streamsize DescriptorStreambuf::xsputn(const char* bytes, std::streamsize count) {
  if (error_ != 0) return 0;
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), bytes, size);
    pbump(static_cast<int>(count));
    return count;
  }
  if (!drain()) return 0;
  if (size >= capacity_) return writeAll(bytes, size) ? count : 0;
  std::memcpy(pptr(), bytes, size);
  pbump(static_cast<int>(count));
  return count;
}

DescriptorStreambuf::int_type DescriptorStreambuf::overflow(int_type c) {
  if (error_ != 0 || !drain()) return traits_type::eof();
  // A call with eof only asks for room, and returning eof would report failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorStreambuf::sync() {
  // The check of error_ is needed because drain succeeds on an empty buffer even after a failure.
  return error_ == 0 && drain() ? 0 : -1;
}

bool DescriptorStreambuf::drain() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  // This resets only the pointers; the bytes stay in place for the write. If that fails they are
  // dropped, so no part is sent twice.
  setp(buffer_.get(), buffer_.get() + capacity_);
  return size == 0 || writeAll(buffer_.get(), size);
}

bool DescriptorStreambuf::writeAll(const char* bytes, std::size_t count) {
  if (error_ != 0) return false;
  if (brokenPipe_ == BrokenPipe::IsAnError) {
    const SigpipeIgnored ignored;
    return writeEach(bytes, count);
  }
  const bool written = writeEach(bytes, count);
  // error_ was 0 on entry, so EPIPE here comes from this write.
  if (error_ == EPIPE) endByBrokenPipe();
  return written;
}

bool DescriptorStreambuf::writeEach(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Waits without a time limit. The result of poll is not needed, since the next write shows
      // whether the descriptor takes data or has failed.
      pollfd ready{fd_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      // A write that returns 0 sets no errno, so EIO stands in and the loop ends.
      error_ = written < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

}  // namespace viravi::io
