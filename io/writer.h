// The buffered writer everything the program prints goes through: help,
// usage, errors, completion replies, layouts and pretty JSON. It gathers
// bytes in a buffer of its own and hands them to a Sink in large pieces (a
// descriptor, through the terminal filter when a terminal reads it, or a
// string in tests). It is not an iostream on purpose: constructing the
// standard streams brings up the locale machinery, which costs more than a
// whole `--help`, and nothing here needs a locale.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>

namespace viravi::io {

/// Where a writer's bytes go once they leave its buffer.
class Sink {
 public:
  virtual ~Sink() = default;

  /// Writes all of `bytes`; returns 0, or the errno of the write that failed.
  virtual int write(std::string_view bytes) = 0;

  /// No more bytes will come: writes whatever the sink itself holds back
  /// (the terminal filter keeps a carriage return until it sees the byte
  /// after it). Returns 0, or the errno of the write that failed.
  virtual int finish() { return 0; }
};

/// An integer that is written as a number: every integral type but bool,
/// char and the character types. signed char and unsigned char count as
/// numbers here; the `<<` operators refuse them, since a stream would have
/// written them as characters.
template <class T>
concept WrittenAsNumber = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                          !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                          !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

/// Buffers output for one sink. The first failed write is kept (error());
/// from then on nothing more reaches the sink, so the reader never gets
/// output with a hole in it, and telling the user is the business of whoever
/// owns the writer (io/standard_streams.h). Nothing is written on
/// destruction: what is still buffered then is dropped, so a writer left by
/// an exception cannot pass a part of its text off as the whole; call flush.
class Writer {
 public:
  /// A writer with a buffer of `capacity` bytes to begin with (it grows when
  /// one request for room needs more; see room()).
  Writer(Sink& sink, std::size_t capacity);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  /// Where the next n bytes may be written; report the end of what was
  /// written with commit. Any n will do: a request for more than half the
  /// buffer grows it to twice the request, so every drain stays large.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cursor_) < n) makeRoom(n);
    return cursor_;
  }

  /// Marks everything before `end` (inside the last room) as written.
  void commit(char* end) { cursor_ = end; }

  /// Writes bytes of any length.
  void append(std::string_view bytes) {
    if (bytes.size() <= static_cast<std::size_t>(end_ - cursor_)) {
      if (!bytes.empty()) std::memcpy(cursor_, bytes.data(), bytes.size());
      cursor_ += bytes.size();
    } else {
      appendLarge(bytes);
    }
  }

  /// Writes a short text known at compile time.
  template <std::size_t N>
  void appendLiteral(const char (&text)[N]) {
    char* const at = room(N - 1);
    std::memcpy(at, text, N - 1);
    commit(at + N - 1);
  }

  /// Writes one character.
  void put(char c) {
    if (cursor_ == end_) makeRoom(1);
    *cursor_++ = c;
  }

  /// Writes an integer in decimal, with a '-' before a negative one.
  template <WrittenAsNumber T>
  void appendInteger(T value) {
    // digits10 is one short of the longest decimal form; one more for '-'.
    constexpr std::size_t kLongest = std::numeric_limits<T>::digits10 + 2;
    char* const at = room(kLongest);
    commit(std::to_chars(at, at + kLongest, value).ptr);
  }

  /// Hands everything buffered to the sink. Returns false once any write
  /// has failed.
  bool flush();

  /// No more output will come: flushes, then lets the sink write what it
  /// holds back. Returns false once any write has failed.
  bool finish();

  /// Drops what the buffer holds without writing it.
  void discard() { cursor_ = data_.get(); }

  /// The errno of the first failed write; 0 while every write succeeded.
  int error() const { return error_; }

 private:
  void makeRoom(std::size_t n);
  void appendLarge(std::string_view bytes);
  void write(std::string_view bytes);

  Sink& sink_;
  std::size_t capacity_;
  std::unique_ptr<char[]> data_;
  char* cursor_;
  char* end_;
  int error_ = 0;
};

inline Writer& operator<<(Writer& out, std::string_view text) {
  out.append(text);
  return out;
}

/// Only a char itself: no other type becomes a character on the way.
template <std::same_as<char> C>
Writer& operator<<(Writer& out, C c) {
  out.put(c);
  return out;
}

template <WrittenAsNumber T>
requires(!std::same_as<T, signed char> && !std::same_as<T, unsigned char>) Writer& operator<<(
    Writer& out, T value) {
  out.appendInteger(value);
  return out;
}

}  // namespace viravi::io
