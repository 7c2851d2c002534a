/*
 * Decodes gzip data held entirely in memory. gunzip walks the members one after another:
 * readHeader finds where the deflate data starts, inflate appends the decoded blocks to the shared
 * result string, and the eight trailer bytes are then checked against that member's output. One
 * BitReader serves one inflate call and carries both the read position and the first fault, so the
 * block decoders return nothing and their callers ask the reader. A fault in any member discards
 * the whole result, including members already decoded.
 */
#include "gzip_body.h"

#include <array>
#include <cstdint>

namespace viravi::client {
namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLiteralCodes = 286;
constexpr int kMaxDistanceCodes = 30;
// The fixed code assigns lengths to 288 symbols although data may use only 286; the last two are
// needed to fill the code space, and inflateCodes rejects them. This is also the largest alphabet
// a Huffman has to hold.
constexpr int kFixedLiteralCodes = 288;

// Entry n is the remainder left after byte n has gone through eight single-bit steps, low bit
// first. For n = 128, seven plain shifts leave 1 and the eighth step gives 0xEDB88320.
std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// The register starts as all ones and is inverted at the end, so empty input gives 0. The table is
// built on the first call and then kept.
std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> kTable = makeCrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes)
    crc = kTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

constexpr const char* kTruncated = "unexpected EOF";

/// Reads the input least significant bit first, as deflate packs it. The
/// first fault sticks: later reads give zeros, and callers leave their loops
/// as soon as `failed()` says so.
class BitReader {
 public:
  BitReader(std::string_view input, std::size_t position) : input_(input), position_(position) {}

  // Takes bytes only while too few bits are held, placing each new byte above those still waiting.
  // The largest request here is 13 bits, so at most 12 + 8 = 20 bits are held and the 32-bit
  // buffer suffices. From a byte 0x05, bits(1) gives 1 and bits(2) then gives 2. A count of 0
  // gives 0 without touching the input.
  unsigned bits(int count) {
    while (held_ < count) {
      if (position_ >= input_.size()) {
        fail(kTruncated);
        return 0;
      }
      buffer_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(input_[position_++]))
                 << held_;
      held_ += 8;
    }
    const unsigned value = buffer_ & ((1u << count) - 1);
    buffer_ >>= count;
    held_ -= count;
    return value;
  }

  // Dropping the whole buffer loses no full byte: after a successful read fewer than eight bits
  // are left over, all from the byte before position_.
  void alignToByte() {
    buffer_ = 0;
    held_ = 0;
  }

  // Bypasses the bit buffer, so alignToByte() must come first or the held bits would be skipped
  // out of order.
  unsigned char byte() {
    if (position_ >= input_.size()) {
      fail(kTruncated);
      return 0;
    }
    return static_cast<unsigned char>(input_[position_++]);
  }

  /// Offset of the next unread byte; whole bytes held back count as unread.
  std::size_t position() const { return position_ - held_ / 8; }

  void corrupt() { fail("flate: corrupt input before offset " + std::to_string(position())); }
  bool failed() const { return error_.has_value(); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void fail(std::string reason) {
    if (!error_) error_ = std::move(reason);
  }

  std::string_view input_;
  std::size_t position_;
  std::uint32_t buffer_ = 0;
  int held_ = 0;
  std::optional<std::string> error_;
};

/// A canonical Huffman code as counts per length and symbols in code order.
struct Huffman {
  // count[0] is the number of symbols without a code; symbol holds valid entries only for the
  // others, shorter codes first.
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, kFixedLiteralCodes> symbol{};

  /// Builds the code from code lengths; false when the lengths over-subscribe
  /// the code space or leave it incomplete (one code of length 1 excepted).
  bool build(const std::uint8_t* lengths, int n) {
    count.fill(0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    if (count[0] == n) return true;  // no codes: fails only if one is ever read
    // left is the number of codes still free at the current length, and it doubles with each extra
    // bit. Lengths 1, 2, 2 give 1, then 0: complete. Lengths 1, 1, 1 give 2 - 3 = -1:
    // over-subscribed.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    // offsets[len] is where the symbols of that length begin. Filling in ascending symbol order
    // gives canonical order: lengths 2, 1, 2 for symbols 0, 1, 2 produce the list 1, 0, 2.
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = offsets[len] + count[len];
    for (int i = 0; i < n; ++i) {
      if (lengths[i] != 0) symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    return left == 0 || (n - count[0] == 1 && count[1] == 1);
  }

  /// The next symbol, or -1 once the reader has failed.
  int decode(BitReader& in) const {
    // first is the lowest code of the current length and index the place of its symbol. With the
    // list 1, 0, 2 (one code of length 1, two of length 2), the bits 1, 1 miss at length 1,
    // leaving index 1 and first 2; at length 2 the code is 3, so symbol[1 + (3 - 2)] gives symbol
    // 2.
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      // Huffman codes are packed most significant bit first, unlike the other fields, so they are
      // gathered one bit at a time.
      code |= static_cast<int>(in.bits(1));
      if (in.failed()) return -1;
      const int n = count[len];
      if (code - n < first) return symbol[index + (code - first)];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    // Reached when fifteen bits match nothing, which takes an empty or incomplete code.
    in.corrupt();
    return -1;
  }
};

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has base 13 and one
// extra bit, so it means length 13 or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                      4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void inflateCodes(BitReader& in, std::string& out, std::size_t memberStart, const Huffman& literals,
                  const Huffman& distances) {
  while (!in.failed()) {
    const int symbol = literals.decode(in);
    if (symbol < 0) return;
    if (symbol < 256) {
      out += static_cast<char>(symbol);
      continue;
    }
    if (symbol == 256) return;
    const int lengthCode = symbol - 257;
    // The fixed code can yield symbols 286 and 287, which would index past the length tables.
    if (lengthCode >= 29) return in.corrupt();
    const std::size_t length = kLengthBase[lengthCode] + in.bits(kLengthExtra[lengthCode]);
    const int distanceCode = distances.decode(in);
    if (distanceCode < 0) return;
    if (distanceCode >= kMaxDistanceCodes) return in.corrupt();
    const std::size_t distance =
        kDistanceBase[distanceCode] + in.bits(kDistanceExtra[distanceCode]);
    if (in.failed()) return;
    // A copy may reach back only within its own member. If this member has written 3 bytes,
    // distance 4 is corrupt even when earlier members left more in out.
    if (distance > out.size() - memberStart) return in.corrupt();
    // Copies may overlap their own output (a run), so byte by byte.
    const std::size_t from = out.size() - distance;
    // Indexing stays valid when the string reallocates as it grows. After "ab", distance 2 and
    // length 5 append "ababa".
    for (std::size_t i = 0; i < length; ++i) out += out[from + i];
  }
}

void inflateStored(BitReader& in, std::string& out) {
  in.alignToByte();
  const unsigned low = in.byte();
  const unsigned length = low | static_cast<unsigned>(in.byte()) << 8;
  const unsigned lowComplement = in.byte();
  const unsigned complement = lowComplement | static_cast<unsigned>(in.byte()) << 8;
  if (in.failed()) return;
  // The length is stored twice, the second time inverted: length 5 comes with 0xFFFA.
  if (length != (~complement & 0xFFFF)) return in.corrupt();
  for (unsigned i = 0; i < length && !in.failed(); ++i) out += static_cast<char>(in.byte());
}

void inflateFixed(BitReader& in, std::string& out, std::size_t memberStart) {
  static const auto kCodes = [] {
    std::pair<Huffman, Huffman> codes;
    std::array<std::uint8_t, kFixedLiteralCodes> lengths{};
    for (int i = 0; i < kFixedLiteralCodes; ++i)
      lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    codes.first.build(lengths.data(), kFixedLiteralCodes);
    std::array<std::uint8_t, kMaxDistanceCodes> distanceLengths{};
    distanceLengths.fill(5);
    // Thirty 5-bit codes leave two of the 32 patterns free, so build returns false here. Its
    // tables are filled by then, and the free patterns end as corrupt input in decode, so the
    // result is not consulted.
    codes.second.build(distanceLengths.data(), kMaxDistanceCodes);
    return codes;
  }();
  inflateCodes(in, out, memberStart, kCodes.first, kCodes.second);
}

void inflateDynamic(BitReader& in, std::string& out, std::size_t memberStart) {
  // Code lengths for the length code arrive in this order, and those not sent stay 0. The smallest
  // count, 4, covers only symbols 16, 17, 18 and 0.
  static constexpr std::array<std::uint8_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int literalCount = static_cast<int>(in.bits(5)) + 257;
  const int distanceCount = static_cast<int>(in.bits(5)) + 1;
  const int lengthCodeCount = static_cast<int>(in.bits(4)) + 4;
  if (in.failed()) return;
  // The 5-bit fields can express up to 288 and 32, more than the lengths array has room for.
  if (literalCount > kMaxLiteralCodes || distanceCount > kMaxDistanceCodes) return in.corrupt();

  std::array<std::uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
  for (int i = 0; i < lengthCodeCount; ++i)
    lengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
  Huffman lengthCode;
  if (in.failed()) return;
  if (!lengthCode.build(lengths.data(), 19)) return in.corrupt();

  lengths.fill(0);
  int index = 0;
  // Literal and distance lengths form one sequence, so a repeat may run across the border between
  // them.
  while (index < literalCount + distanceCount) {
    const int symbol = lengthCode.decode(in);
    if (symbol < 0) return;
    if (symbol < 16) {
      lengths[index++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    int times = 0;
    // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to 138
    // zeros.
    if (symbol == 16) {
      if (index == 0) return in.corrupt();
      repeated = lengths[index - 1];
      times = 3 + static_cast<int>(in.bits(2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(in.bits(3));
    } else {
      times = 11 + static_cast<int>(in.bits(7));
    }
    if (in.failed()) return;
    if (index + times > literalCount + distanceCount) return in.corrupt();
    while (times-- > 0) lengths[index++] = repeated;
  }
  if (lengths[256] == 0) return in.corrupt();  // a block must be able to end

  Huffman literals;
  Huffman distances;
  if (!literals.build(lengths.data(), literalCount)) return in.corrupt();
  if (!distances.build(lengths.data() + literalCount, distanceCount)) return in.corrupt();
  inflateCodes(in, out, memberStart, literals, distances);
}

/// Where a piece of the stream ended, or why it could not be read.
struct Step {
  // Meaningful only when error is empty.
  std::size_t end = 0;
  std::optional<std::string> error;
};

/// Inflates one deflate stream starting at `position` onto `out`.
Step inflate(std::string_view input, std::size_t position, std::string& out,
             std::size_t memberStart) {
  BitReader in(input, position);
  bool last = false;
  while (!last && !in.failed()) {
    last = in.bits(1) == 1;
    const unsigned type = in.bits(2);
    if (in.failed()) break;
    switch (type) {
      case 0:
        inflateStored(in, out);
        break;
      case 1:
        inflateFixed(in, out, memberStart);
        break;
      case 2:
        inflateDynamic(in, out, memberStart);
        break;
      default:
        // Type 3 is reserved in deflate.
        in.corrupt();
    }
  }
  return Step{in.position(), in.error()};
}

// The caller must make sure four bytes exist at that offset. Bytes 78 56 34 12 (hex) give
// 0x12345678.
std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// Skips the member header at `position`; its end is where the deflate data starts.
Step readHeader(std::string_view input, std::size_t position) {
  constexpr unsigned kText = 1, kHeaderCrc = 2, kExtra = 4, kName = 8, kComment = 16;
  const Step truncated{0, kTruncated};
  const Step invalid{0, "gzip: invalid header"};
  const std::size_t start = position;
  // position never passes the end of input, so the subtraction cannot wrap.
  const auto have = [&](std::size_t n) { return input.size() - position >= n; };
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(input[i]); };
  if (!have(10)) return truncated;
  const unsigned flags = byteAt(position + 3);
  if (byteAt(position) != 0x1F || byteAt(position + 1) != 0x8B || byteAt(position + 2) != 8 ||
      (flags & ~(kText | kHeaderCrc | kExtra | kName | kComment)) != 0) {
    return invalid;
  }
  position += 10;
  if (flags & kExtra) {
    if (!have(2)) return truncated;
    const std::size_t length = byteAt(position) | byteAt(position + 1) << 8;
    position += 2;
    if (!have(length)) return truncated;
    position += length;
  }
  // The name precedes the comment in a header, so this order matters. Each ends with a zero byte.
  for (const unsigned field : {kName, kComment}) {
    if ((flags & field) == 0) continue;
    const std::size_t end = input.find('\0', position);
    if (end == std::string_view::npos) return truncated;
    position = end + 1;
  }
  if (flags & kHeaderCrc) {
    if (!have(2)) return truncated;
    const unsigned stored = byteAt(position) | byteAt(position + 1) << 8;
    // The stored value is the low half of the CRC over the header up to this field.
    if ((crc32(input.substr(start, position - start)) & 0xFFFF) != stored) return invalid;
    position += 2;
  }
  return Step{position, std::nullopt};
}

}  // namespace

GunzipResult gunzip(std::string_view compressed) {
  GunzipResult result;
  std::size_t position = 0;
  // Members follow one another until the input ends cleanly between them.
  while (position < compressed.size()) {
    // Marks where this member's output begins; back-references, checksum and length are all
    // confined to what follows it.
    const std::size_t memberStart = result.data.size();
    const Step header = readHeader(compressed, position);
    if (header.error) return GunzipResult{{}, header.error};
    const Step data = inflate(compressed, header.end, result.data, memberStart);
    if (data.error) return GunzipResult{{}, data.error};
    position = data.end;
    if (compressed.size() - position < 8) return GunzipResult{{}, kTruncated};
    const std::string_view produced = std::string_view(result.data).substr(memberStart);
    // The trailer holds the CRC, then the size modulo 2^32, hence the narrowing cast. Bytes after
    // it are taken as another member, so trailing padding is an error.
    if (littleEndian32(compressed, position) != crc32(produced) ||
        littleEndian32(compressed, position + 4) != static_cast<std::uint32_t>(produced.size())) {
      return GunzipResult{{}, "gzip: invalid checksum"};
    }
    position += 8;
  }
  return result;
}

}  // namespace viravi::client
