// The stream buffer behind standard output and standard error: it writes to
// a file descriptor itself, so the reason of a failed write (a full disk, a
// closed descriptor) is known exactly and can be told to the user, which the
// library's own buffers keep to themselves.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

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

/// Gathers output in a buffer of its own and writes it to a descriptor in
/// whole: a short write or an interrupted one is continued, and a
/// non-blocking descriptor that is full is waited for, so a slow reader
/// loses nothing. Writes larger than the buffer go to the descriptor
/// directly. The first failed write is remembered; after it nothing more is
/// written, and every later write reports failure to the stream.
class DescriptorStreambuf final : public std::streambuf {
 public:
  DescriptorStreambuf(int fd, std::size_t capacity, BrokenPipe brokenPipe);
  DescriptorStreambuf(const DescriptorStreambuf&) = delete;
  DescriptorStreambuf& operator=(const DescriptorStreambuf&) = delete;

  /// The errno of the first failed write; 0 while every write succeeded.
  int error() const { return error_; }

  /// Changes what later writes do when the reader of a pipe has gone away.
  void setBrokenPipe(BrokenPipe brokenPipe) { brokenPipe_ = brokenPipe; }

  /// Drops what the buffer holds without writing it.
  void discard() { setp(buffer_.get(), buffer_.get() + capacity_); }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  /// Writes what the buffer holds and empties it.
  bool drain();
  bool writeAll(const char* bytes, std::size_t count);
  bool writeEach(const char* bytes, std::size_t count);

  const int fd_;
  const std::size_t capacity_;
  BrokenPipe brokenPipe_;
  const std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

}  // namespace viravi::io
