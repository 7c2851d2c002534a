// gzip decoding of reply bodies. libcurl's own decoder also undoes deflate,
// br and zstd, rejects unknown encodings and lets a truncated stream pass;
// the client undoes exactly gzip and treats every damaged stream as a read
// failure, so it decodes here, with zlib's inflate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace viravi::http {

/// Decoded bytes, or the reason the stream is damaged.
struct GunzipResult {
  std::string data;
  std::optional<std::string> error;
};

/// Decompresses one or more concatenated gzip members (RFC 1952 framing,
/// RFC 1951 data), checking header, CRC-32 and length of each. An empty
/// input gives empty output. Reasons: "gzip: invalid header", "gzip: invalid
/// checksum", "flate: corrupt input before offset N", "unexpected EOF".
GunzipResult gunzip(std::string_view compressed);

}  // namespace viravi::http
