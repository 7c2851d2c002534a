/*
 * Connects std::ostream and Writer in both directions: WriterStreambuf passes stream output to a
 * Writer, and OstreamSink passes sink output to a stream. A Writer failure is turned into a stream
 * failure, and a stream failure into EIO.
 */
#include "io/ostream_adapter.h"

#include <cerrno>
#include <iostream>

namespace viravi::io {

std::streamsize WriterStreambuf::xsputn(const char* bytes, std::streamsize count) {
  writer_.append({bytes, static_cast<std::size_t>(count)});
  return writer_.error() == 0 ? count : 0;
}

// No put area is ever set, so single characters arrive here one by one.
WriterStreambuf::int_type WriterStreambuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  writer_.put(traits_type::to_char_type(c));
  return writer_.error() == 0 ? c : traits_type::eof();
}

int WriterStreambuf::sync() {
  return writer_.flush() ? 0 : -1;
}

Writer* writerBehind(std::ostream& stream) {
  auto* const buffer = dynamic_cast<WriterStreambuf*>(stream.rdbuf());
  return buffer != nullptr ? &buffer->writer() : nullptr;
}

// The stream buffers are declared before the saved pointers and so are built before the streams
// are pointed at them.
StandardStreamsTakenOver::StandardStreamsTakenOver(Writer& out, Writer& err)
    : out_(out),
      err_(err),
      originalOut_(std::cout.rdbuf(&out_)),
      originalErr_(std::cerr.rdbuf(&err_)) {}

StandardStreamsTakenOver::~StandardStreamsTakenOver() {
  // rdbuf() clears a stream's state; a failed write must stay visible.
  const auto outState = std::cout.rdstate();
  const auto errState = std::cerr.rdstate();
  std::cout.rdbuf(originalOut_);
  std::cerr.rdbuf(originalErr_);
  // Adds the saved failure bits to the cleared state.
  std::cout.setstate(outState);
  std::cerr.setstate(errState);
}

int OstreamSink::write(std::string_view bytes) {
  stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return stream_ ? 0 : EIO;
}

}  // namespace viravi::io
