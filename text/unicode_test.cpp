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

TEST(UnicodeTest, PrintableAsGoDefinesIt) {
  EXPECT_TRUE(isPrint(U' '));
  EXPECT_TRUE(isPrint(U'~'));
  EXPECT_TRUE(isPrint(U'中'));
  EXPECT_TRUE(isPrint(0x1F600));
  EXPECT_FALSE(isPrint(U'\t'));
  EXPECT_FALSE(isPrint(0x7F));
  EXPECT_FALSE(isPrint(0xA0));
  EXPECT_FALSE(isPrint(0xAD));
  EXPECT_FALSE(isPrint(0x3000));
  EXPECT_FALSE(isPrint(0xE000));
  EXPECT_FALSE(isPrint(0x10FFFF));
}

TEST(UnicodeTest, LowerCasesLikeGo) {
  EXPECT_EQ(toLower("STATUS"), "status");
  EXPECT_EQ(toLower("ÄÖÜ"), "äöü");
  EXPECT_EQ(toLower("ΣΑΣ"), "σασ");
  EXPECT_EQ(toLower("İ"), "i");
  EXPECT_EQ(toLower("\u212a"), "k");  // Kelvin sign
  EXPECT_EQ(toLower("a\xffZ"), "a\xef\xbf\xbdz");
}

TEST(UnicodeTest, TrimsTrailingWhiteSpace) {
  EXPECT_EQ(trimRightSpace("text \t\n"), "text");
  EXPECT_EQ(trimRightSpace("中文\u3000\u00a0"), "中文");
  EXPECT_EQ(trimRightSpace("  "), "");
  EXPECT_EQ(trimRightSpace("a\xff "), "a\xff");
}

TEST(UnicodeTest, CountsRunesAsGo) {
  EXPECT_EQ(runeCount("abc"), 3u);
  EXPECT_EQ(runeCount("中文"), 2u);
  EXPECT_EQ(runeCount("\xff\xfe"), 2u);
}

}  // namespace
}  // namespace viravi::text::unicode
