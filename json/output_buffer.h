// One buffered writer in front of an output stream. Writers ask for room,
// fill it through a plain pointer and hand back the new end; the stream gets
// the text in large chunks, so a big reply costs a few hundred stream calls
// rather than one per token, and the whole output is never held in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <string_view>

namespace viravi::json {

class OutputBuffer {
 public:
  /// Most room one request may ask for, by default.
  static constexpr std::size_t kMaxRoom = std::size_t{1} << 18;

  /// A buffer whose requests for room ask for at most maxRoom bytes. Writers
  /// of short texts take a small one: it costs less to set up.
  explicit OutputBuffer(std::ostream& out, std::size_t maxRoom = kMaxRoom)
      : out_(out),
        capacity_(2 * maxRoom),
        data_(std::make_unique_for_overwrite<char[]>(capacity_)),
        cursor_(data_.get()) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  /// Writes what is still buffered, unless an exception is ending the
  /// writing: a part of a text must not pass for the whole of it.
  ~OutputBuffer() {
    if (std::uncaught_exceptions() == exceptionsAtStart_) flush();
  }

  /// The most room one request may ask for.
  std::size_t maxRoom() const { return capacity_ / 2; }

  /// Where the next n bytes (n at most maxRoom()) may be written; report the
  /// end of what was written with commit.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(data_.get() + capacity_ - cursor_) < n) flush();
    return cursor_;
  }

  /// Marks everything before end as written.
  void commit(char* end) { cursor_ = end; }

  /// Writes a short text known at compile time.
  template <std::size_t N>
  void appendLiteral(const char (&text)[N]) {
    char* const at = room(N - 1);
    std::memcpy(at, text, N - 1);
    commit(at + N - 1);
  }

  /// Writes bytes of any length.
  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t part = std::min(bytes.size(), maxRoom());
      char* const at = room(part);
      std::memcpy(at, bytes.data(), part);
      commit(at + part);
      bytes.remove_prefix(part);
    }
  }

  /// Hands everything buffered to the stream. A failed write leaves the
  /// stream failed and later writes do nothing; telling the user is the
  /// business of whoever owns the stream.
  void flush() {
    if (cursor_ == data_.get()) return;
    out_.write(data_.get(), cursor_ - data_.get());
    cursor_ = data_.get();
  }

 private:
  std::ostream& out_;
  const std::size_t capacity_;
  const std::unique_ptr<char[]> data_;
  char* cursor_;
  const int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace viravi::json
