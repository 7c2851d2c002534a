#include "gzip_body.h"

#include <zlib.h>

#include <array>
#include <climits>

namespace viravi::client {
namespace {

// 16 above the window size asks zlib for gzip framing only: it checks the
// member header, the CRC-32 and the length, and refuses zlib or raw streams.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

/// One zlib inflate stream, released on every way out.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

/// zlib's message for a damaged stream, sorted into the reasons the client
/// reports: framing faults, check-value faults and corrupt deflate data.
std::string describeDataError(const z_stream& stream, std::size_t consumedBefore) {
  const std::string_view message = stream.msg ? stream.msg : "";
  if (message == "incorrect data check" || message == "incorrect length check")
    return "gzip: invalid checksum";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch")
    return "gzip: invalid header";
  return "flate: corrupt input before offset " +
         std::to_string(consumedBefore + stream.total_in);
}

}  // namespace

GunzipResult gunzip(std::string_view compressed) {
  GunzipResult result;
  std::array<unsigned char, 64 * 1024> chunk;
  std::size_t consumed = 0;

  // A body may hold several gzip members one after the other; whatever
  // follows a member must itself be a whole member.
  while (consumed < compressed.size()) {
    Inflater inflater;
    if (!inflater.ok()) return {{}, "gzip: out of memory"};
    z_stream& stream = inflater.stream();
    const std::string_view member = compressed.substr(consumed);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    std::size_t fed = 0;

    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (stream.avail_in == 0) {
        if (fed == member.size()) return {{}, "unexpected EOF"};
        const std::size_t step = std::min<std::size_t>(member.size() - fed, UINT_MAX);
        stream.avail_in = static_cast<uInt>(step);
        fed += step;
      }
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
        return {{}, describeDataError(stream, consumed)};
      if (status == Z_MEM_ERROR) return {{}, "gzip: out of memory"};
      result.data.append(reinterpret_cast<const char*>(chunk.data()),
                         chunk.size() - stream.avail_out);
      if (status == Z_BUF_ERROR && stream.avail_in == 0 && fed == member.size())
        return {{}, "unexpected EOF"};
    }
    consumed += stream.total_in;
  }
  return result;
}

}  // namespace viravi::client
