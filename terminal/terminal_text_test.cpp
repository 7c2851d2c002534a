/*
 * Runs one table of inputs and expected outputs through the escaping, first as whole texts by
 * terminalText, then through TerminalText objects fed in pieces. Both ways must give the same
 * result, which tests the state held between two feed calls and the release of held bytes by
 * finish. A separate test goes through the C0 controls one by one. A row added to the table takes
 * part in both table tests.
 */
#include "terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace viravi::terminal {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string in;
  std::string shown;
};

const std::vector<Case>& cases() {
  // Built on the first call and shared by the tests. A row with a NUL needs the s suffix, since a
  // plain literal would end there. Some literals are cut in two because a hexadecimal escape takes
  // every hex digit after it: "\x9b2J" in one piece would read 9b2 as one number.
  static const std::vector<Case> table = {
      {"empty", "", ""},
      {"plain ASCII, line feed and tab", "hello world\n\tx ~\n", "hello world\n\tx ~\n"},
      {"Chinese, emoji and box drawing", "❌ 状态:     运行\n🪽 ─\n",
       "❌ 状态:     运行\n🪽 ─\n"},
      {"clear screen", "\x1b[2Jgone", "\\x1b[2Jgone"},
      {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"clipboard", "\x1b]52;c;cm0gLXJm\x1b\\", "\\x1b]52;c;cm0gLXJm\\x1b\\"},
      {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"bare CR", "ok\rforged\n", "ok\\x0dforged\n"},
      {"CR before CR LF", "\r\r\n", "\\x0d\r\n"},
      {"CR at the end", "a\r", "a\\x0d"},
      {"backspace, NUL, vertical tab, DEL", "ab\b\b\0\v\x7f"s, "ab\\x08\\x08\\x00\\x0b\\x7f"},
      {"C1 as a character",
       "\xc2\x9b"
       "2J \xc2\x80\xc2\x9f",
       "\\u009b2J \\u0080\\u009f"},
      {"first characters above C1 pass", "\xc2\xa0\xc2\xbf\xc3\xa9", "\xc2\xa0\xc2\xbf\xc3\xa9"},
      {"C1 bytes without a lead",
       "\x9b"
       "2J\x80\x9f",
       "\\x9b2J\\x80\\x9f"},
      {"other stray bytes pass", "\xa0\xbf\xc0\xc1\xf5\xff", "\xa0\xbf\xc0\xc1\xf5\xff"},
      {"continuations 80-9F inside valid characters", "\xe2\x80\xa8\xe4\xb8\x80\xf0\x9f\x98\x80",
       "\xe2\x80\xa8\xe4\xb8\x80\xf0\x9f\x98\x80"},
      {"character cut by another byte",
       "\xe2\x80"
       "A\xe2\x9b\x1b",
       "\xe2\\x80A\xe2\\x9b\\x1b"},
      {"character cut by the end", "x\xf0\x9f\x98", "x\xf0\\x9f\\x98"},
      {"lead byte cut by a new lead", "\xe4\xc2\x9b", "\xe4\\u009b"},
      {"shortened ID ending inside a character", "abcdefghijklmno\xc3...",
       "abcdefghijklmno\xc3..."},
      {"overlong forms", "\xc0\x9b\xe0\x80\x80\xf0\x8f\xbf\xbf",
       "\xc0\\x9b\xe0\\x80\\x80\xf0\\x8f\xbf\xbf"},
      {"surrogate and beyond U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80",
       "\xed\xa0\\x80\xf4\\x90\\x80\\x80"},
      {"CR before a C1 character", "\r\xc2\x9b", "\\x0d\\u009b"},
      {"unfinished character before CR LF", "\xe4\r\n", "\xe4\r\n"},
  };
  return table;
}

TEST(TerminalText, Table) {
  for (const auto& c : cases()) EXPECT_EQ(terminalText(c.in), c.shown) << c.name;
}

// A write may end anywhere: inside a character, between CR and LF. The
// result must not depend on where the stream was cut.
TEST(TerminalText, SameResultWhereverTheWritesSplit) {
  for (const auto& c : cases()) {
    // The cut runs from 0 to the full size, so either piece may be empty. For "a\r\nb\r\n" a cut
    // at 2 leaves the carriage return last in the first piece, and it must still come out
    // unescaped.
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      TerminalText text;
      std::string out;
      text.feed(std::string_view(c.in).substr(0, cut), out);
      text.feed(std::string_view(c.in).substr(cut), out);
      text.finish(out);
      EXPECT_EQ(out, c.shown) << c.name << ", cut at " << cut;
    }
    // A fresh object, fed single bytes: a four-byte character is now spread over four calls, which
    // one cut cannot do.
    TerminalText text;
    std::string out;
    for (const char byte : c.in) text.feed(std::string_view(&byte, 1), out);
    text.finish(out);
    EXPECT_EQ(out, c.shown) << c.name << ", byte by byte";
  }
}

TEST(TerminalText, EveryAsciiControl) {
  for (int c = 0; c < 0x20; ++c) {
    // These three are not always escaped: line feed and tab pass, and a carriage return depends on
    // the next byte.
    if (c == '\n' || c == '\t' || c == '\r') continue;
    // Room for four characters such as \x1b and the closing NUL.
    char expected[5];
    std::snprintf(expected, sizeof expected, "\\x%02x", c);
    EXPECT_EQ(terminalText(std::string(1, static_cast<char>(c)) + "z"), expected + "z"s) << c;
  }
}

}  // namespace
}  // namespace viravi::terminal
