#include "http/gzip_body.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace viravi::http {
namespace {

std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

const std::string kText = R"({"status":"ok","peers":["a","b","a","b","a","b"]})";

// The same text compressed as a stored block and with fixed Huffman codes.
const std::string kStored = fromHex(
    "1f8b08000000000000ff013100ceff7b22737461747573223a226f6b222c227065657273223a5b2261222c2262222c"
    "2261222c2262222c2261222c2262225d7dc7c71f1231000000");
const std::string kFixed = fromHex(
    "1f8b08000000000000ffab562a2e492c292d56b252cacf56d2512a484d2d0272a29512819c242046a5636b01c7c71f"
    "1231000000");
// "hi" with a file name and a header CRC in the member header.
const std::string kNamedWithHeaderCrc =
    fromHex("1f8b080a0000000000ff7265706c792e6a736f6e004123cbc80400ac2a93d802000000");
// Forty lines of repetitive text, compressed with dynamic Huffman codes.
const std::string kDynamic = fromHex(
    "1f8b08000000000000ff8dd34d0a02310c86e1bda7e8015c34497f8fa3587160c61944c1e38ba4eb"
    "7cd9bf84260f5d97e70831ecf7f07e8cb05d96f5ba7fc3edb31de7708cf10af1b4fe133292aa091b"
    "09692246d2344946c29a6423e99a1423114daaf5dcb975339aa449b7c6ccb5c93a709e8d75619a9b"
    "9375e3321b716826cc49197b52c1a054b128354c4a1d9b7274a032615566072b0b66e5e460e58c59"
    "b96056ae8e5fda302b77cc2a11b30a615661cc2ae260958459253b58a56056a90e56699855bac9fa"
    "03502875989f050000");

std::string dynamicText() {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "line " + std::to_string(i) + " of the mailbox dump, peer " +
            std::to_string(i * 7 % 13) + "\n";
  }
  return text;
}

TEST(Gunzip, DecodesEveryBlockKindAndHeaderField) {
  const struct {
    const char* name;
    std::string compressed;
    std::string expected;
  } cases[] = {
      {"stored", kStored, kText},
      {"fixed", kFixed, kText},
      {"dynamic", kDynamic, dynamicText()},
      {"name and header crc", kNamedWithHeaderCrc, "hi"},
      {"two members", kFixed + kStored, kText + kText},
      {"empty body", "", ""},
  };
  for (const auto& c : cases) {
    const GunzipResult result = gunzip(c.compressed);
    EXPECT_FALSE(result.error.has_value()) << c.name << ": " << result.error.value_or("");
    EXPECT_EQ(result.data, c.expected) << c.name;
  }
}

TEST(Gunzip, DamagedStreamsFailWithTheirReason) {
  std::string badCrc = kFixed;
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badLength = kFixed;
  badLength[badLength.size() - 4] ^= 1;
  std::string badHeaderCrc = kNamedWithHeaderCrc;
  badHeaderCrc[21] ^= 1;
  std::string badStoredLength = kStored;
  badStoredLength[13] ^= 1;  // NLEN no longer complements LEN
  std::string reservedBlockType = kFixed;
  reservedBlockType[10] = '\x07';  // final block of type 3

  const struct {
    const char* name;
    std::string compressed;
    std::string reason;
  } cases[] = {
      {"not gzip at all", "hello world", "gzip: invalid header"},
      {"method other than deflate", fromHex("1f8b07000000000000ff"), "gzip: invalid header"},
      {"reserved flag bits", fromHex("1f8b08200000000000ff"), "gzip: invalid header"},
      {"header crc mismatch", badHeaderCrc, "gzip: invalid header"},
      {"trailing bytes that are no member", kFixed + "junk after the member",
       "gzip: invalid header"},
      {"crc mismatch", badCrc, "gzip: invalid checksum"},
      {"length mismatch", badLength, "gzip: invalid checksum"},
      {"header cut short", kFixed.substr(0, 6), "unexpected EOF"},
      {"data cut short", kDynamic.substr(0, 60), "unexpected EOF"},
      {"trailer cut short", kFixed.substr(0, kFixed.size() - 3), "unexpected EOF"},
      {"stored length check", badStoredLength, "flate: corrupt input before offset "},
      {"reserved block type", reservedBlockType, "flate: corrupt input before offset "},
  };
  for (const auto& c : cases) {
    const GunzipResult result = gunzip(c.compressed);
    // Offsets of corrupt input depend on where the decoder notices, so only
    // the reason's fixed part is compared for those.
    EXPECT_TRUE(result.error.value_or("<none>").starts_with(c.reason))
        << c.name << ": " << result.error.value_or("<none>");
    EXPECT_TRUE(result.data.empty()) << c.name;
  }
}

TEST(Gunzip, BackReferenceBeforeTheStartIsCorrupt) {
  // Fixed-code block: length code 257 (length 3), distance code 0 (distance
  // 1) with nothing decoded yet.
  const std::string compressed = fromHex("1f8b08000000000000ff0302") + std::string(8, '\0');
  const GunzipResult result = gunzip(compressed);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_TRUE(result.error->starts_with("flate: corrupt input before offset ")) << *result.error;
}

/// Feeds compressed to a decoder in pieces of the given size.
GunzipResult gunzipInPieces(std::string_view compressed, std::size_t piece,
                            std::size_t maxOutput = std::numeric_limits<std::size_t>::max()) {
  GunzipResult result;
  GzipDecoder decoder(maxOutput);
  for (std::size_t at = 0; at < compressed.size() && !result.error; at += piece)
    result.error = decoder.feed(compressed.substr(at, piece), result.data);
  if (!result.error) result.error = decoder.finish();
  return result;
}

// Bodies arrive in pieces cut anywhere: inside a member header, a block, a
// trailer or between two members.
TEST(GzipDecoder, PiecesOfAnySizeDecodeAsTheWholeBody) {
  const std::string twoMembers = kDynamic + kNamedWithHeaderCrc + kStored;
  const std::string expected = dynamicText() + "hi" + kText;
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, twoMembers.size()}) {
    const GunzipResult result = gunzipInPieces(twoMembers, piece);
    EXPECT_FALSE(result.error.has_value()) << piece << ": " << result.error.value_or("");
    EXPECT_EQ(result.data, expected) << piece;
  }
  for (const std::size_t cut : {std::size_t{3}, std::size_t{60}, kDynamic.size() + 4}) {
    EXPECT_EQ(gunzipInPieces(twoMembers.substr(0, cut), 5).error, "unexpected EOF") << cut;
  }
  std::string badCrc = kDynamic + kFixed;
  badCrc[badCrc.size() - 8] ^= 1;
  EXPECT_EQ(gunzipInPieces(badCrc, 3).error, "gzip: invalid checksum");
  EXPECT_EQ(gunzipInPieces(kFixed + "junk", 1).error, "gzip: invalid header");
}

// A small body may inflate to far more than any reply: decoding stops at
// the limit, whatever the size of the pieces, and never holds more.
TEST(GzipDecoder, OutputStopsAtTheLimit) {
  const std::string expected = dynamicText();
  EXPECT_EQ(gunzipInPieces(kDynamic, 5, expected.size()).data, expected);
  for (const std::size_t piece : {std::size_t{1}, kDynamic.size()}) {
    const GunzipResult over = gunzipInPieces(kDynamic, piece, expected.size() - 1);
    EXPECT_EQ(over.error,
              "reply body too large: more than " + std::to_string(expected.size() - 1) + " bytes")
        << piece;
    EXPECT_LT(over.data.size(), expected.size()) << piece;
  }
}

}  // namespace
}  // namespace viravi::http
