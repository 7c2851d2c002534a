// libFuzzer target: gzip reply bodies.
// - Any bytes decode or are refused with one of the known reasons, never a
//   crash.
// - The input, compressed by zlib into two gzip members (split where the
//   input says, so one may be empty), decodes back to itself.
// - That stream cut short anywhere is refused, never taken as a shorter body.
// - Fed in pieces of any size, as a body arrives, any bytes decode as they
//   do whole, or are refused for the same reason; with a limit on the
//   output, a stream decodes whole when it fits and is refused for its size
//   when it does not.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "http/body_limit.h"
#include "http/gzip_body.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail = {}) {
  std::fprintf(stderr, "gzip_body_fuzz: %s\ninput: %zu bytes\ndetail: %.*s\n", what, input.size(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool isKnownReason(std::string_view reason) {
  return reason == "gzip: invalid header" || reason == "gzip: invalid checksum" ||
         reason == "unexpected EOF" || reason == "gzip: out of memory" ||
         reason.starts_with("flate: corrupt input before offset ");
}

// One gzip member holding data, at the compression level given.
std::string gzipMember(std::string_view data, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    std::abort();
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

/// Whether two outcomes refuse for the same reason. Where zlib notices
/// corrupt data depends on how much input it had at hand, so the offset in
/// that reason may differ.
bool sameReason(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  constexpr std::string_view kCorrupt = "flate: corrupt input before offset ";
  if (a && b && a->starts_with(kCorrupt) && b->starts_with(kCorrupt)) return true;
  return a == b;
}

/// Decodes `body` fed in pieces of `piece` bytes, as a transfer delivers it.
viravi::http::GunzipResult inPieces(std::string_view body, std::size_t piece, std::size_t limit) {
  viravi::http::GunzipResult result;
  viravi::http::GzipDecoder decoder(limit);
  for (std::size_t at = 0; at < body.size() && !result.error; at += piece)
    result.error = decoder.feed(body.substr(at, piece), result.data);
  if (!result.error) result.error = decoder.finish();
  if (result.error) result.data.clear();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const viravi::http::GunzipResult raw = viravi::http::gunzip(input);
  if (raw.error && (!raw.data.empty() || !isKnownReason(*raw.error)))
    fail("a refusal with output or with an unknown reason", input, *raw.error);

  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  const int level = size == 0 ? 6 : data[size - 1] % 10;
  const std::string first = gzipMember(input.substr(0, split), level);
  const std::string stream = first + gzipMember(input.substr(split), level);
  const viravi::http::GunzipResult decoded = viravi::http::gunzip(stream);
  if (decoded.error) fail("a sound stream was refused", input, *decoded.error);
  if (decoded.data != input) fail("a sound stream decoded to other bytes", input);

  const std::size_t piece = 1 + (size == 0 ? 0 : data[size / 2] % 17);
  const viravi::http::GunzipResult pieces =
      inPieces(input, piece, std::numeric_limits<std::size_t>::max());
  if (!sameReason(pieces.error, raw.error) || pieces.data != raw.data)
    fail("pieces decode other than the whole", input, pieces.error.value_or(""));
  const std::size_t limit = size == 0 ? 0 : data[0] % (size + 1);
  const viravi::http::GunzipResult bounded = inPieces(stream, piece, limit);
  if (limit >= input.size() ? bounded.data != input
                            : bounded.error != viravi::http::bodyTooLarge(limit)) {
    fail("the output limit does not hold", input, bounded.error.value_or(""));
  }

  // Cut anywhere but at the end of a member, the stream is incomplete.
  const std::size_t cut = (size * 7919u + split) % stream.size();
  if (cut > 0 && cut != first.size()) {
    const viravi::http::GunzipResult truncated = viravi::http::gunzip(stream.substr(0, cut));
    if (!truncated.error) fail("a stream cut short was taken", input, std::to_string(cut));
  }
  return 0;
}
