// One buffered writer in front of an output stream: callers append to a
// text that is handed to the stream in large chunks, so writing a big reply
// costs a few hundred stream calls, not one per token, and never holds the
// whole output in memory.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace viravi {

class OutputBuffer {
 public:
  /// Size at which the buffered text goes to the stream.
  static constexpr std::size_t kChunk = std::size_t{1} << 18;

  explicit OutputBuffer(std::ostream& out) : out_(out) { text_.reserve(kChunk + 4096); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  /// Writes what is still buffered.
  ~OutputBuffer() { flush(); }

  /// The pending text; append to it, then call flushIfFull now and then.
  std::string& text() { return text_; }

  /// Hands the text to the stream once it has reached kChunk bytes.
  void flushIfFull() {
    if (text_.size() >= kChunk) flush();
  }

  /// Hands everything buffered to the stream. Write errors are ignored: the
  /// reader of our output may have gone away, and there is nobody to tell.
  void flush() {
    if (text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

}  // namespace viravi
