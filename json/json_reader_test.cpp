// The reading rules, checked through both consumers of the one reader: the
// value builder (parseJson) and the pretty printer (printJson), which must
// agree on what is JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/string_writer.h"
#include "json/json.h"
#include "json/small_stack_for_tests.h"
#include "json/tree/json_value.h"

namespace viravi::json {
namespace {

using tree::JsonValue;
using tree::parseJson;

std::string shown(std::string_view body) {
  io::StringWriter out;
  printJson(body, out);
  return out.str();
}

// Reads body with both consumers and checks that they agree.
bool readsAsJson(const std::string& body) {
  JsonValue value;
  const bool parsed = parseJson(body, value);
  // White space around a body changes nothing about whether it reads, and
  // printJson keeps it only when it falls back to the raw bytes.
  const bool printedPretty = shown(" " + body + " ").front() != ' ';
  EXPECT_EQ(parsed, printedPretty) << "consumers disagree on: " << body;
  if (!parsed) {
    EXPECT_EQ(shown(body), body + "\n");
  }
  return parsed;
}

std::string nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

struct ReadCase {
  std::string body;
  bool valid;
};

TEST(JsonReader, AcceptsExactlyOneValueWithSurroundingWhiteSpace) {
  const ReadCase cases[] = {
      {"null", true},
      {" \t\r\n null \r\n\t ", true},
      {"true", true},
      {"false", true},
      {"[]", true},
      {"{}", true},
      {"[1,[2,{\"a\":[]}],{}]", true},
      {"{ \"a\" : 1 , \"b\" : [ ] }", true},
      {"\"text\"", true},
      {"", false},
      {" \n\t", false},
      {"\xEF\xBB\xBFnull", false},  // byte-order mark
      {"\fnull", false},            // form feed is not JSON white space
      {"null\v", false},
      {"null null", false},
      {"{}{}", false},
      {"[1] x", false},
      {"[1,2,]", false},
      {"[1 2]", false},
      {"[,1]", false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":}", false},
      {"{a:1}", false},
      {"{'a':1}", false},
      {"{1:1}", false},
      {"[", false},
      {"]", false},
      {"{\"a\":1", false},
      {"[1}", false},
      {"{\"a\":1]", false},
      {"tru", false},
      {"nul", false},
      {"True", false},
      {"nulll", false},
      {"NaN", false},
      {"Infinity", false},
      {std::string("null\0", 5), false},
      {"<html><body>502 Bad Gateway</body></html>", false},
  };
  for (const auto& [body, valid] : cases) EXPECT_EQ(readsAsJson(body), valid) << body;
}

TEST(JsonReader, NumberGrammarAndRange) {
  const std::string digits308 = "1" + std::string(307, '0');
  const std::string digits400 = "1" + std::string(399, '0');
  const ReadCase cases[] = {
      {"0", true},       {"-0", true},       {"-1.5e-3", true},  {"1E+2", true},
      {"1e-400", true},  {"-1e-400", true},  {digits308, true},  {"0.5e308", true},
      {"01", false},     {"-01", false},     {"-", false},       {"1.", false},
      {".5", false},     {"1e", false},      {"1e+", false},     {"+1", false},
      {"0x10", false},   {"1.e5", false},    {"--1", false},     {"1e400", false},
      {"-1e400", false}, {digits400, false}, {"1.8e308", false}, {"[1e400]", false},
  };
  for (const auto& [body, valid] : cases) EXPECT_EQ(readsAsJson(body), valid) << body;
}

TEST(JsonReader, StringGrammar) {
  const ReadCase cases[] = {
      {R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", true},
      {"\"\x7f\"", true},      // DEL is no control byte
      {"\"\xff\xfe\"", true},  // invalid UTF-8 still reads
      {R"("\ud800")", true},   // so does a lone surrogate
      {"\"a\x01\"", false},    // raw control byte
      {"\"a\nb\"", false},
      {"\"a\tb\"", false},
      {std::string("\"\0\"", 3), false},
      {R"("\x")", false},
      {R"("\U00e9")", false},
      {R"("\u12")", false},
      {R"("\u12G4")", false},
      {R"("\")", false},
      {"\"abc", false},
      {"\"", false},
  };
  for (const auto& [body, valid] : cases) EXPECT_EQ(readsAsJson(body), valid) << body;
}

// Deep bodies are only parsed here: writing a valid one takes long, and
// PrintJson.DeepNestingIsWritten does it once.
bool parsesDeep(const std::string& body) {
  JsonValue value;
  const bool parsed = parseJson(body, value);
  if (!parsed) {
    EXPECT_EQ(shown(body), body + "\n");
  }
  return parsed;
}

TEST(JsonReader, NestsAtMostTenThousandLevels) {
  EXPECT_TRUE(parsesDeep(nested(10000, "[", "", "]")));
  EXPECT_FALSE(parsesDeep(nested(10001, "[", "", "]")));
  EXPECT_TRUE(parsesDeep(nested(9999, "{\"a\":", "{}", "}")));
  EXPECT_FALSE(parsesDeep(nested(10000, "{\"a\":", "{}", "}")));
  EXPECT_TRUE(parsesDeep(nested(4999, "[{\"k\":", "[[]]", "}]")));
  EXPECT_FALSE(parsesDeep(nested(4999, "[{\"k\":", "[[[]]]", "}]")));
  EXPECT_TRUE(parsesDeep(nested(5000, "[{\"k\":", "null", "}]")));  // scalars add no level
}

TEST(JsonReader, DecodesStrings) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00E9é")", "ééé"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\uD83D\uDE00")", "\U0001F600"},
      {R"("\ud83d")", "\uFFFD"},                        // high surrogate alone
      {R"("\ude00")", "\uFFFD"},                        // low surrogate alone
      {R"("\ude00\ud83d")", "\uFFFD\uFFFD"},            // wrong order
      {R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},  // the second high pairs
      {R"("\ud83dx")", "\uFFFDx"},
      {R"("\ud83d\n")", "\uFFFD\n"},
      {"\"\xff\"", "\uFFFD"},
      {"\"\x80\"", "\uFFFD"},            // stray continuation byte
      {"\"\xe2\x82\"", "\uFFFD\uFFFD"},  // truncated: one per byte
      {"\"\xe2\x82x\"", "\uFFFD\uFFFDx"},
      {"\"\xf0\x9f\x98\"", "\uFFFD\uFFFD\uFFFD"},
      {"\"\xc0\x80\"", "\uFFFD\uFFFD"},                      // overlong NUL
      {"\"\xe0\x80\xaf\"", "\uFFFD\uFFFD\uFFFD"},            // overlong slash
      {"\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\"\xf4\x90\x80\x80\"", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\"\xf5\x80\"", "\uFFFD\uFFFD"},
      {"\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\"", "aé€\U0001F600z"},
  };
  for (const auto& [body, text] : cases) {
    JsonValue value;
    ASSERT_TRUE(parseJson(body, value)) << body;
    EXPECT_EQ(value.text, text) << body;
  }
}

TEST(JsonReader, LastRepeatedKeyWinsAndMembersAreSorted) {
  JsonValue value;
  ASSERT_TRUE(parseJson(R"({"b":1,"a":2,"b":3,"\u0061":4,"B":5,"é":6,"":7})", value));
  ASSERT_EQ(value.members.size(), 5u);
  const char* const keys[] = {"", "B", "a", "b", "é"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(value.members[i].first, keys[i]);
  EXPECT_EQ(value.find("a")->text, "4");
  EXPECT_EQ(value.find("b")->text, "3");
  EXPECT_EQ(value.find("c"), nullptr);
}

TEST(JsonReader, KeepsNumberLiteralAndNearestDouble) {
  JsonValue value;
  ASSERT_TRUE(parseJson("[9007199254740993, 1.50, -0, 1e-400, 0.1]", value));
  EXPECT_EQ(value.elements[0].text, "9007199254740993");
  EXPECT_EQ(value.elements[0].number, 9007199254740992.0);
  EXPECT_EQ(value.elements[1].text, "1.50");
  EXPECT_EQ(value.elements[1].number, 1.5);
  EXPECT_TRUE(std::signbit(value.elements[2].number));
  EXPECT_EQ(value.elements[3].number, 0.0);
  EXPECT_FALSE(std::signbit(value.elements[3].number));
  EXPECT_EQ(value.elements[4].number, 0.1);
}

}  // namespace
}  // namespace viravi::json
