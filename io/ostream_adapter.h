// A bridge for code that still writes to a std::ostream (cli/ and
// commands/, until they take an io::Writer): a stream buffer that hands
// everything to a Writer, the standard streams std::cout and std::cerr
// pointed at the run's writers, and a sink over a std::ostream for tests
// that capture output in a std::ostringstream. This file goes once nothing
// writes to a std::ostream any more; it is the only place in io/ that
// knows iostreams.
#pragma once

#include <ostream>
#include <streambuf>
#include <string_view>

#include "io/writer.h"

namespace viravi::io {

/// A stream buffer without a buffer of its own: each write goes straight
/// into `writer`, so text written through a stream and text written to the
/// writer directly keep their order. A sync flushes the writer.
class WriterStreambuf final : public std::streambuf {
 public:
  explicit WriterStreambuf(Writer& writer) : writer_(writer) {}
  WriterStreambuf(const WriterStreambuf&) = delete;
  WriterStreambuf& operator=(const WriterStreambuf&) = delete;

  Writer& writer() const { return writer_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  Writer& writer_;
};

/// The writer that `stream` writes into through a WriterStreambuf, or
/// nullptr when it writes elsewhere.
Writer* writerBehind(std::ostream& stream);

/// While it lives, std::cout writes into `out` and std::cerr into `err`;
/// on destruction the streams get their own buffers back, their error state
/// kept.
class StandardStreamsTakenOver {
 public:
  StandardStreamsTakenOver(Writer& out, Writer& err);
  ~StandardStreamsTakenOver();
  StandardStreamsTakenOver(const StandardStreamsTakenOver&) = delete;
  StandardStreamsTakenOver& operator=(const StandardStreamsTakenOver&) = delete;

 private:
  WriterStreambuf out_;
  WriterStreambuf err_;
  std::streambuf* const originalOut_;
  std::streambuf* const originalErr_;
};

/// A sink that writes into a std::ostream; a failed stream is a failed
/// write (EIO).
class OstreamSink final : public Sink {
 public:
  explicit OstreamSink(std::ostream& stream) : stream_(stream) {}
  int write(std::string_view bytes) override;

 private:
  std::ostream& stream_;
};

}  // namespace viravi::io
