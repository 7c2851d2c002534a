#include "http/gzip_body.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "http/body_limit.h"

namespace viravi::http {
namespace {

// 16 above the window size asks zlib for gzip framing only: it checks the
// member header, the CRC-32 and the length, and refuses zlib or raw streams.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

/// The system's zlib, opened when the first gzip body arrives, like the HTTP
/// engine, rather than linked: every library the program is linked with is
/// loaded on every run, help and completion included, and most replies are
/// not gzipped.
struct Zlib {
  // inflateInit2_, inflate, inflateEnd and inflateReset; named apart from
  // zlib's macros.
  int (*start)(z_streamp, int, const char*, int) = nullptr;
  int (*step)(z_streamp, int) = nullptr;
  int (*finish)(z_streamp) = nullptr;
  int (*reset)(z_streamp) = nullptr;
  std::string error;  ///< why zlib cannot be used, when it cannot
};

Zlib openZlib() {
  Zlib lib;
  void* handle = dlopen("libz.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    lib.error = "gzip: " + std::string(why != nullptr ? why : "libz.so.1 could not be loaded");
    return lib;
  }
  lib.start = reinterpret_cast<decltype(lib.start)>(dlsym(handle, "inflateInit2_"));
  lib.step = reinterpret_cast<decltype(lib.step)>(dlsym(handle, "inflate"));
  lib.finish = reinterpret_cast<decltype(lib.finish)>(dlsym(handle, "inflateEnd"));
  lib.reset = reinterpret_cast<decltype(lib.reset)>(dlsym(handle, "inflateReset"));
  if (lib.start == nullptr || lib.step == nullptr || lib.finish == nullptr ||
      lib.reset == nullptr) {
    lib.error = "gzip: libz.so.1 has no inflate";
  }
  return lib;
}

const Zlib& zlib() {
  static const Zlib lib = openZlib();
  return lib;
}

/// zlib's message for a damaged stream, sorted into the reasons the client
/// reports: framing faults, check-value faults and corrupt deflate data.
std::string describeDataError(const z_stream& stream, std::size_t consumedBefore) {
  const std::string_view message = stream.msg ? stream.msg : "";
  if (message == "incorrect data check" || message == "incorrect length check")
    return "gzip: invalid checksum";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch")
    return "gzip: invalid header";
  return "flate: corrupt input before offset " + std::to_string(consumedBefore + stream.total_in);
}

}  // namespace

/// One zlib inflate stream, released with it. zlib must be usable.
struct GzipDecoder::Stream {
  Stream() {
    // What the inflateInit2 macro passes on.
    ok =
        zlib().start(&z, kGzipWindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
  }
  ~Stream() {
    if (ok) zlib().finish(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  z_stream z{};
  bool ok = false;
};

GzipDecoder::GzipDecoder(std::size_t maxOutput) : maxOutput_(maxOutput) {}
GzipDecoder::~GzipDecoder() = default;

std::optional<std::string> GzipDecoder::feed(std::string_view piece, std::string& out) {
  if (piece.empty()) return std::nullopt;
  if (!zlib().error.empty()) return zlib().error;
  std::array<unsigned char, 64 * 1024> chunk;
  while (!piece.empty()) {
    if (!inMember_) {
      // Whatever follows a member must itself be a whole member.
      if (!stream_) {
        stream_ = std::make_unique<Stream>();
        if (!stream_->ok) return "gzip: out of memory";
      } else if (zlib().reset(&stream_->z) != Z_OK) {
        return "gzip: out of memory";  // zlib refuses only a stream it never set up
      }
      inMember_ = true;
    }
    z_stream& z = stream_->z;
    const std::size_t step = std::min<std::size_t>(piece.size(), UINT_MAX);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(step);
    int status = Z_OK;
    // Until this piece is used up, or the member ends, or zlib needs more
    // input than the piece holds; a full chunk may leave output pending.
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      status = zlib().step(&z, Z_NO_FLUSH);
      if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
        return describeDataError(z, consumedBefore_);
      if (status == Z_MEM_ERROR) return std::string("gzip: out of memory");
      const std::string_view produced(reinterpret_cast<const char*>(chunk.data()),
                                      chunk.size() - z.avail_out);
      if (!appendWithin(out, produced, maxOutput_)) return bodyTooLarge(maxOutput_);
    } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    piece.remove_prefix(step - z.avail_in);
    if (status == Z_STREAM_END) {
      consumedBefore_ += z.total_in;
      inMember_ = false;
    }
  }
  return std::nullopt;
}

std::optional<std::string> GzipDecoder::finish() const {
  if (inMember_) return "unexpected EOF";
  return std::nullopt;
}

GunzipResult gunzip(std::string_view compressed) {
  GunzipResult result;
  GzipDecoder decoder;
  result.error = decoder.feed(compressed, result.data);
  if (!result.error) result.error = decoder.finish();
  if (result.error) result.data.clear();
  return result;
}

}  // namespace viravi::http
