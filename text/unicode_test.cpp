/*
 * Checks decoding, encoding, character properties, lower-casing, folding and trimming against
 * fixed examples, many of them at the edges of a rule. Invalid bytes appear in most groups,
 * because each function has its own outcome for them: decode reports width 1, toLower writes
 * U+FFFD, equalsFoldedAscii finds no match, and trimRightSpace keeps them.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace viravi::text::unicode {
namespace {

TEST(UnicodeTest, DecodesValidAndInvalidUtf8) {
  EXPECT_EQ(decode("a").rune, U'a');
  EXPECT_EQ(decode("中").width, 3u);
  EXPECT_EQ(decode("中").rune, U'中');
  EXPECT_EQ(decode("\xff").width, 1u);
  EXPECT_EQ(decode("\xff").rune, kReplacement);
  EXPECT_EQ(decode("\xe4\xb8").width, 1u);      // truncated
  EXPECT_EQ(decode("\xc0\x80").width, 1u);      // overlong
  EXPECT_EQ(decode("\xed\xa0\x80").width, 1u);  // surrogate
  EXPECT_EQ(decode("\xef\xbf\xbd").width, 3u);  // a real U+FFFD
}

TEST(UnicodeTest, DecodesEveryEdgeOfTheValidRanges) {
  struct Case {
    std::string_view bytes;
    char32_t rune;  // U+FFFD with width 1: not valid
    std::size_t width;
  };
  // Most rows stand on either side of a limit: E0 A0 80 is the first three-byte character, U+0800,
  // and E0 9F BF just below it is overlong. The empty text has width 0, which sets it apart from
  // an invalid byte.
  const Case cases[] = {
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xc1\xbf", kReplacement, 1},  // overlong
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe0\x9f\xbf", kReplacement, 1},  // overlong
      {"\xed\x9f\xbf", 0xD7FF, 3},
      {"\xed\xa0\x80", kReplacement, 1},  // surrogate
      {"\xee\x80\x80", 0xE000, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf0\x8f\xbf\xbf", kReplacement, 1},  // overlong
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xf4\x90\x80\x80", kReplacement, 1},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", kReplacement, 1},
      {"\xe4\xb8\x41", kReplacement, 1},  // continuation missing
      {"\x80", kReplacement, 1},
      {"", kReplacement, 0},
  };
  for (const Case& c : cases) {
    // Names the row when a check fails, with bytes that are not printable shown as escapes.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Decoded d = decode(c.bytes);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.width, c.width);
    // Only U+FFFD together with width 1 means invalid, so the empty text counts as valid.
    EXPECT_EQ(isValidUtf8(c.bytes), c.rune != kReplacement || c.width != 1);
    // Invalid rows cannot make the round trip: writing their U+FFFD gives EF BF BD and not the
    // bytes they came from.
    if (c.width > 0 && c.rune != kReplacement) {
      char written[4];
      EXPECT_EQ(
          std::string_view(written, static_cast<std::size_t>(writeUtf8(written, c.rune) - written)),
          c.bytes);
    }
  }
  EXPECT_TRUE(isValidUtf8("状态 ok \xef\xbf\xbd"));
  EXPECT_FALSE(isValidUtf8("状态 ok \xe7\x8a"));
  std::string out;
  // A surrogate and a value past the last code point each become one whole U+FFFD, so the result
  // has six bytes.
  appendUtf8(out, 0xD800);
  appendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(UnicodeTest, PrintableAsGoDefinesIt) {
  EXPECT_TRUE(isPrint(U' '));
  EXPECT_TRUE(isPrint(U'~'));
  EXPECT_TRUE(isPrint(U'中'));
  EXPECT_TRUE(isPrint(0x1F600));
  EXPECT_FALSE(isPrint(U'\t'));
  EXPECT_FALSE(isPrint(0x7F));
  // U+0020 is the only blank that counts as printable; the no-break space here and the ideographic
  // space U+3000 below do not.
  EXPECT_FALSE(isPrint(0xA0));
  EXPECT_FALSE(isPrint(0xAD));
  EXPECT_FALSE(isPrint(0x3000));
  EXPECT_FALSE(isPrint(0xE000));
  EXPECT_FALSE(isPrint(0x10FFFF));
}

TEST(UnicodeTest, LowerCasesLikeGo) {
  EXPECT_EQ(toLower("STATUS"), "status");
  EXPECT_EQ(toLower("ÄÖÜ"), "äöü");
  // The mapping looks at one character at a time, so a capital sigma at the end of a word gets the
  // ordinary small form, not the final one.
  EXPECT_EQ(toLower("ΣΑΣ"), "σασ");
  // The result is shorter than the input: two bytes become one.
  EXPECT_EQ(toLower("İ"), "i");
  EXPECT_EQ(toLower("\u212a"), "k");  // Kelvin sign
  EXPECT_EQ(toLower("a\xffZ"), "a\xef\xbf\xbdz");
}

TEST(UnicodeTest, MatchesLowerCaseAsciiNamesLetterCaseAside) {
  // The names are in lower case, as equalsFoldedAscii expects, and only the texts vary. Two LONG S
  // and an S take five bytes yet match the three of "sss", so comparing lengths up front would be
  // wrong. The rows "statu" and "status " check that neither side may have anything left over.
  const struct {
    std::string_view text;
    std::string_view name;
    bool equal;
  } cases[] = {
      {"peer_count", "peer_count", true},
      {"PEER_Count", "peer_count", true},
      {"Group_ID", "group_id", true},
      {"\u017Ftatus", "status", true},  // LONG S folds onto s
      {"\u017F\u017FS", "sss", true},
      {"\u212Aey", "key", true},  // KELVIN SIGN folds onto k
      {"pe\u212Ar", "peer", false},
      {"\u017F", "t", false},
      {"\xe2\x84", "k", false},  // a cut KELVIN SIGN is no k
      {"\u0131d", "id", false},  // dotless i does not fold onto i
      {"\u0130d", "id", false},  // nor does capital I with dot
      {"\uFF53", "s", false},    // nor a full-width s
      {"st\xff", "stu", false},  // an invalid byte matches nothing
      {"", "", true},
      {"status", "statu", false},
      {"statu", "status", false},
      {"status ", "status", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsFoldedAscii(c.text, c.name), c.equal)
        << testing::PrintToString(std::string(c.text)) << " ~ " << c.name;
  }
}

TEST(UnicodeTest, TrimsTrailingWhiteSpace) {
  EXPECT_EQ(trimRightSpace("text \t\n"), "text");
  // Both blanks take several bytes and must go as whole characters.
  EXPECT_EQ(trimRightSpace("中文\u3000\u00a0"), "中文");
  EXPECT_EQ(trimRightSpace("  "), "");
  // The blank goes, but the invalid byte before it stops the trimming.
  EXPECT_EQ(trimRightSpace("a\xff "), "a\xff");
}

TEST(UnicodeTest, CountsRunesAsGo) {
  EXPECT_EQ(runeCount("abc"), 3u);
  EXPECT_EQ(runeCount("中文"), 2u);
  // Neither byte can start a character, so each counts as one.
  EXPECT_EQ(runeCount("\xff\xfe"), 2u);
}

}  // namespace
}  // namespace viravi::text::unicode
