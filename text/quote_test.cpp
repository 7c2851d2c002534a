/*
 * Compares each quoting function with literal expected texts. The expected sides are mostly raw
 * string literals, so a backslash there is one that the output really contains. The rows cover
 * printable text, named escapes, broken UTF-8 and the choice between back-quotes and double
 * quotes.
 */
#include "text/quote.h"

#include <gtest/gtest.h>

namespace viravi::text {
namespace {

struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(QuoteTest, TextsFollowGoQuote) {
  // The NUL row passes a length, since a string made from the bare literal would be empty. A cut
  // character gives one escape per byte: E4 B8 becomes \xe4\xb8, as decoding moves on by one byte
  // after a failure.
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\x01\x1f", R"("\x01\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"中文 — ok", R"("中文 — ok")"},
      {"\xff", R"("\xff")"},
      {"\xe4\xb8", R"("\xe4\xb8")"},
      {"é\xc3", R"("é\xc3")"},
      {"\u0085", R"("\u0085")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u00ad", R"("\u00ad")"},
      {"\u200b", R"("\u200b")"},
      {"\ufeff", R"("\ufeff")"},
      {"\ue000", R"("\ue000")"},
      {"😀", R"("😀")"},
      {"\U000e0001", R"("\U000e0001")"},
      {"\U0010ffff", R"("\U0010ffff")"},
      {"http://127.0.0.1:4002", R"("http://127.0.0.1:4002")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.quoted;
}

TEST(QuoteTest, SingleCharactersInSingleQuotes) {
  EXPECT_EQ(quoteRune('x'), "'x'");
  // The single quote is escaped here and the double quote is not, the reverse of what quote does.
  EXPECT_EQ(quoteRune('\''), R"('\'')");
  EXPECT_EQ(quoteRune('"'), R"('"')");
  EXPECT_EQ(quoteRune('\\'), R"('\\')");
  EXPECT_EQ(quoteRune('\n'), R"('\n')");
  EXPECT_EQ(quoteRune(U'中'), "'中'");
  EXPECT_EQ(quoteRune(0x200B), R"('\u200b')");
}

TEST(QuoteTest, ShorthandBytesReadAsLatin1) {
  EXPECT_EQ(quoteByte('x'), "'x'");
  EXPECT_EQ(quoteByte('\0'), R"('\x00')");
  EXPECT_EQ(quoteByte('\x7f'), R"('\x7f')");
  EXPECT_EQ(quoteByte('\xc3'), "'Ã'");
  EXPECT_EQ(quoteByte('\x80'), R"('\u0080')");
  EXPECT_EQ(quoteByte('\xad'), R"('\u00ad')");
  EXPECT_EQ(quoteByte('\xff'), "'ÿ'");
}

struct ListCase {
  std::vector<std::string> items;
  std::string quoted;
};

TEST(QuoteTest, ListsInSharpForm) {
  // A list with one empty item and a list without items must look different: [``] and []. A tab
  // stays raw between back-quotes, while a line feed moves its item to the double-quoted form.
  const ListCase cases[] = {
      {{"nosuch"}, "[`nosuch`]"},
      {{"group", "nosuch"}, "[`group` `nosuch`]"},
      {{"a", "b c"}, "[`a` `b c`]"},
      {{}, "[]"},
      {{""}, "[``]"},
      {{"a`b"}, R"(["a`b"])"},
      {{"a\tb"}, "[`a\tb`]"},
      {{"a\nb"}, R"(["a\nb"])"},
      {{"\x7f"}, R"(["\x7f"])"},
      {{"\xff"}, R"(["\xff"])"},
      {{"中"}, "[`中`]"},
      {{"\ufeff"}, R"(["\ufeff"])"},
      {{"\u200b"}, "[`\u200b`]"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteListSharp(c.items), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace viravi::text
