/*
 * Pins the text helpers with literal expectations: uptimes on both sides of each unit change and
 * at the int64_t extremes, strings at and just past the length limit, and a rule rebuilt one
 * character at a time.
 */
#include "commands/text_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace viravi::commands {
namespace {

TEST(FormatUptime, Table) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0s"},
      {59, "59s"},
      {60, "1m0s"},
      {61, "1m1s"},
      {3599, "59m59s"},
      {3600, "1h0m"},
      {3659, "1h0m"},
      {3660, "1h1m"},
      {3725, "1h2m"},
      {86399, "23h59m"},
      {86400, "24h0m"},
      {90061, "25h1m"},
      {-5, "-5s"},
      {-3600, "-3600s"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808s"},
      {std::numeric_limits<int64_t>::max(), "2562047788015215h30m"},
  };
  // All rows share this assertion, so the streamed seconds tell which one failed.
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatUptime(seconds), text) << seconds;
}

TEST(Shorten, CutsBytes) {
  EXPECT_EQ(shorten("", 0), "");
  EXPECT_EQ(shorten("abc", 0), "...");
  EXPECT_EQ(shorten("12345678901234567890abcd", 24), "12345678901234567890abcd");
  // 25 bytes against a limit of 24: one byte over is enough to cut, and the 27-byte result is
  // longer than the input.
  EXPECT_EQ(shorten("12345678901234567890abcde", 24), "12345678901234567890abcd...");
  EXPECT_EQ(shorten("1234567890123456", 16), "1234567890123456");
  // "é" is two bytes; a cut between them keeps the first byte alone.
  EXPECT_EQ(shorten("abcdefghijklmnoé", 16), "abcdefghijklmno\xc3...");
}

TEST(RuleLine, ThirtySixBoxDrawingHorizontals) {
  std::string expected;
  for (int i = 0; i < 36; ++i) expected += "\u2500";
  EXPECT_EQ(ruleLine(), expected);
}

}  // namespace
}  // namespace viravi::commands
