#include "http/gzip_body.h"

#include <dlfcn.h>
#include <zlib.h>

#include <array>
#include <climits>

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
  // inflateInit2_, inflate and inflateEnd; named apart from zlib's macros.
  int (*start)(z_streamp, int, const char*, int) = nullptr;
  int (*step)(z_streamp, int) = nullptr;
  int (*finish)(z_streamp) = nullptr;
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
  if (lib.start == nullptr || lib.step == nullptr || lib.finish == nullptr) {
    lib.error = "gzip: libz.so.1 has no inflate";
  }
  return lib;
}

const Zlib& zlib() {
  static const Zlib lib = openZlib();
  return lib;
}

/// One zlib inflate stream, released on every way out. zlib must be usable.
class Inflater {
 public:
  Inflater() {
    // What the inflateInit2 macro passes on.
    ok_ = zlib().start(&stream_, kGzipWindowBits, ZLIB_VERSION,
                       static_cast<int>(sizeof(z_stream))) == Z_OK;
  }
  ~Inflater() {
    if (ok_) zlib().finish(&stream_);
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
  return "flate: corrupt input before offset " + std::to_string(consumedBefore + stream.total_in);
}

}  // namespace

GunzipResult gunzip(std::string_view compressed) {
  GunzipResult result;
  std::array<unsigned char, 64 * 1024> chunk;
  std::size_t consumed = 0;
  if (compressed.empty()) return result;
  if (!zlib().error.empty()) return {{}, zlib().error};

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
      status = zlib().step(&stream, Z_NO_FLUSH);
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

}  // namespace viravi::http
