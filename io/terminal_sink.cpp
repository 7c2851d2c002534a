#include "io/terminal_sink.h"

#include <algorithm>

namespace viravi::io {

int TerminalSink::write(std::string_view bytes) {
  // Large pieces go through in slices, so the rewritten copy stays small
  // and warm in the cache whatever the size of the piece; the target still
  // gets it in pieces of some 64 KiB.
  constexpr std::size_t kSlice = 16 * 1024;
  constexpr std::size_t kHandedOn = 64 * 1024;
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), kSlice);
    text_.feed(bytes.substr(0, part), shown_);
    bytes.remove_prefix(part);
    if (shown_.size() >= kHandedOn) {
      if (const int error = writeShown(); error != 0) return error;
    }
  }
  return writeShown();
}

int TerminalSink::finish() {
  text_.finish(shown_);
  if (const int error = writeShown(); error != 0) return error;
  return target_.finish();
}

int TerminalSink::writeShown() {
  const int error = shown_.empty() ? 0 : target_.write(shown_);
  shown_.clear();
  return error;
}

}  // namespace viravi::io
