#include "io/writer.h"

namespace viravi::io {

Writer::Writer(Sink& sink, std::size_t capacity)
    : sink_(sink),
      capacity_(capacity),
      data_(std::make_unique_for_overwrite<char[]>(capacity)),
      cursor_(data_.get()),
      end_(data_.get() + capacity) {}

Writer::~Writer() = default;

bool Writer::flush() {
  const auto size = static_cast<std::size_t>(cursor_ - data_.get());
  cursor_ = data_.get();
  if (size != 0) write({data_.get(), size});
  return error_ == 0;
}

bool Writer::finish() {
  if (flush()) error_ = sink_.finish();
  return error_ == 0;
}

void Writer::makeRoom(std::size_t n) {
  flush();
  if (n <= capacity_ / 2) return;
  // A buffer at least twice the request: each drain then writes at least
  // half a buffer, however large the requests.
  const std::size_t capacity = n > std::numeric_limits<std::size_t>::max() / 2 ? n : 2 * n;
  data_ = std::make_unique_for_overwrite<char[]>(capacity);
  capacity_ = capacity;
  cursor_ = data_.get();
  end_ = cursor_ + capacity;
}

void Writer::appendLarge(std::string_view bytes) {
  flush();
  // What fills the buffer on its own goes to the sink without a copy.
  if (bytes.size() >= capacity_) {
    write(bytes);
  } else {
    std::memcpy(cursor_, bytes.data(), bytes.size());
    cursor_ += bytes.size();
  }
}

void Writer::write(std::string_view bytes) {
  if (error_ == 0) error_ = sink_.write(bytes);
}

}  // namespace viravi::io
