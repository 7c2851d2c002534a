// The pretty printer's and the layouts' way into the output writer
// (io/writer.h). They ask for room, fill it through a plain pointer and
// hand back the new end. Given the stream of a run's standard output, an
// OutputBuffer writes straight into the writer behind it: no second buffer
// in a row. Given any other stream (a test's std::ostringstream), it has a
// writer of its own and hands the stream its text in large chunks.
//
// This name lasts while the printer and the layouts are still handed a
// std::ostream; once they are handed an io::Writer, they write to it
// directly and OutputBuffer goes.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <ostream>
#include <string_view>

#include "io/ostream_adapter.h"
#include "io/writer.h"

namespace viravi::json {

class OutputBuffer {
 public:
  /// Most room one request may ask for, by default.
  static constexpr std::size_t kMaxRoom = std::size_t{1} << 18;

  /// A buffer whose requests for room ask for at most maxRoom bytes. Writers
  /// of short texts take a small one: it costs less to set up.
  explicit OutputBuffer(std::ostream& out, std::size_t maxRoom = kMaxRoom)
      : maxRoom_(maxRoom), writer_(writerFor(out)) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  /// Writes what is still buffered, unless an exception is ending the
  /// writing: a part of a text must not pass for the whole of it. (Over a
  /// run's own writer there is nothing to write here: the writer's owner
  /// flushes it, or drops it when the run is abandoned.)
  ~OutputBuffer() {
    if (own_ && std::uncaught_exceptions() == exceptionsAtStart_) flush();
  }

  /// The most room one request may ask for.
  std::size_t maxRoom() const { return maxRoom_; }

  /// Where the next n bytes (n at most maxRoom()) may be written; report the
  /// end of what was written with commit.
  char* room(std::size_t n) { return writer_.room(n); }

  /// Marks everything before end as written.
  void commit(char* end) { writer_.commit(end); }

  /// Writes a short text known at compile time.
  template <std::size_t N>
  void appendLiteral(const char (&text)[N]) {
    writer_.appendLiteral(text);
  }

  /// Writes bytes of any length.
  void append(std::string_view bytes) { writer_.append(bytes); }

  /// Hands everything buffered to the stream, when the buffer is one of its
  /// own. A failed write leaves the stream failed and later writes do
  /// nothing; telling the user is the business of whoever owns the stream.
  void flush() {
    if (own_) own_->writer.flush();
  }

 private:
  struct Own {
    explicit Own(std::ostream& out, std::size_t capacity) : sink(out), writer(sink, capacity) {}
    io::OstreamSink sink;
    io::Writer writer;
  };

  io::Writer& writerFor(std::ostream& out) {
    if (io::Writer* const behind = io::writerBehind(out)) return *behind;
    own_.emplace(out, 2 * maxRoom_);
    return own_->writer;
  }

  const std::size_t maxRoom_;
  std::optional<Own> own_;
  io::Writer& writer_;
  const int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace viravi::json
