// gzip decoding of reply bodies. libcurl's own decoder also undoes deflate,
// br and zstd, rejects unknown encodings and lets a truncated stream pass;
// the client undoes exactly gzip and treats every damaged stream as a read
// failure, so it decodes here, with zlib's inflate.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace viravi::http {

/// Decodes a gzip body piece by piece as it arrives: one or more
/// concatenated gzip members (RFC 1952 framing, RFC 1951 data), checking
/// header, CRC-32 and length of each. Decoding as the bytes come lets the
/// exchange's deadline and the body's size limit hold while inflating, so a
/// small body that inflates to gigabytes is stopped at the limit.
class GzipDecoder {
 public:
  /// Output beyond maxOutput bytes in all is refused with bodyTooLarge.
  explicit GzipDecoder(std::size_t maxOutput = std::numeric_limits<std::size_t>::max());
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  /// Decodes the next bytes of the body, appending what they yield to out.
  /// Returns why the body is refused; after a refusal nothing more is fed.
  std::optional<std::string> feed(std::string_view piece, std::string& out);

  /// Ends the body: "unexpected EOF" when it stops inside a member.
  std::optional<std::string> finish() const;

 private:
  struct Stream;
  const std::size_t maxOutput_;
  std::unique_ptr<Stream> stream_;  ///< the member being decoded; created with the first byte
  bool inMember_ = false;           ///< bytes of a member have come and its end has not
  std::size_t consumedBefore_ = 0;  ///< bytes of the members already ended
};

/// Decoded bytes, or the reason the stream is damaged.
struct GunzipResult {
  std::string data;
  std::optional<std::string> error;
};

/// Decompresses a whole body as GzipDecoder does. An empty input gives
/// empty output. Reasons: "gzip: invalid header", "gzip: invalid
/// checksum", "flate: corrupt input before offset N", "unexpected EOF".
GunzipResult gunzip(std::string_view compressed);

}  // namespace viravi::http
