// Output kept in memory: what a test captures instead of a descriptor, and
// a text built in pieces before it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/writer.h"

namespace viravi::io {

/// A sink that appends everything to a string; it never fails.
class StringSink final : public Sink {
 public:
  int write(std::string_view bytes) override {
    text_.append(bytes);
    return 0;
  }

  /// Everything written to the sink so far.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

namespace detail {
/// Holds the sink of a StringWriter, so that it is built before the writer.
struct StringSinkHolder {
  StringSink sink;
};
}  // namespace detail

/// A writer with a string of its own behind it.
class StringWriter final : private detail::StringSinkHolder, public Writer {
 public:
  explicit StringWriter(std::size_t capacity = 4096) : Writer(sink, capacity) {}

  /// Everything written so far, the buffer flushed first.
  const std::string& str() {
    flush();
    return sink.text();
  }
};

}  // namespace viravi::io
