// printJson: layout, key order, escaping, numbers, the raw fallback, and a
// round trip over generated values that ties the writer to the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "io/string_writer.h"
#include "json/json.h"
#include "json/json_number.h"
#include "json/json_text.h"
#include "json/small_stack_for_tests.h"
#include "json/tree/json_model.h"
#include "json/tree/json_value.h"

namespace viravi::json {
namespace {

using tree::JsonValue;
using tree::parseJson;
using tree::sameValue;

// Runs printJson into an in-memory writer and returns all that was written. Every test goes
// through it: a body goes in, and the text that comes back is compared with an exact expectation.
// That text ends in a newline, whether it was laid out or, for a body that does not read, handed
// back raw. The later tests build their bodies in loops or from a seeded generator and work out
// the expected text alongside.
std::string shown(std::string_view body) {
  io::StringWriter out;
  printJson(body, out);
  return out.str();
}

TEST(PrintJson, WorkedExample) {
  EXPECT_EQ(shown(R"({"b":1,"a":[],"c":{"x":"<y>"},"d":[1.50,2e0]})"),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": 1,\n"
            "  \"c\": {\n"
            "    \"x\": \"\\u003cy\\u003e\"\n"
            "  },\n"
            "  \"d\": [\n"
            "    1.5,\n"
            "    2\n"
            "  ]\n"
            "}\n");
}

TEST(PrintJson, Layout) {
  const std::pair<std::string, std::string> cases[] = {
      {"null", "null\n"},
      {" true ", "true\n"},
      {"\"bare\"", "\"bare\"\n"},
      {"{}", "{}\n"},
      {"[ ]", "[]\n"},
      {"{\"a\":1}\n", "{\n  \"a\": 1\n}\n"},
      {"[[],{},[[]],[{}]]", "[\n  [],\n  {},\n  [\n    []\n  ],\n  [\n    {}\n  ]\n]\n"},
      {"[{\"k\":{\"x\":[1,{}]}}]",
       "[\n  {\n    \"k\": {\n      \"x\": [\n        1,\n        {}\n      ]\n    }\n  }\n]\n"},
      {" {\r\n\t\"b\" :\n[ true , false , null ] ,\"a\":{ } } ",
       "{\n  \"a\": {},\n  \"b\": [\n    true,\n    false,\n    null\n  ]\n}\n"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(shown(body), expected) << body;
}

// Order is by decoded key bytes, so "B" (0x42) comes before "a" (0x61), and a key is decoded
// before it is compared with others. When a key repeats, the dropped value goes with all its
// contents: {"a":{"x":1},"a":[]} shows no trace of x.
TEST(PrintJson, SortsKeysByBytesKeepingTheLastRepeat) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"B":2,"a":3})", "{\n  \"B\": 2,\n  \"a\": 3,\n  \"b\": 1\n}\n"},
      {R"({"a":1,"a":2})", "{\n  \"a\": 2\n}\n"},
      {R"({"a":{"x":1},"a":[]})", "{\n  \"a\": []\n}\n"},
      // The same key spelled with an escape is the same key.
      {R"({"\u0062":1,"a":0,"b":2})", "{\n  \"a\": 0,\n  \"b\": 2\n}\n"},
      {R"({"b":2,"\u0062":1})", "{\n  \"b\": 1\n}\n"},
      // Prefixes sort first; bytes compare unsigned, so é follows z.
      {R"({"é":1,"z":2,"ab":3,"a":4,"abcdefghij":5,"abcdefghi":6})",
       "{\n  \"a\": 4,\n  \"ab\": 3,\n  \"abcdefghi\": 6,\n  \"abcdefghij\": 5,\n"
       "  \"z\": 2,\n  \"é\": 1\n}\n"},
      // A decoded NUL sorts after the end of a shorter key.
      {R"({"a\u0000":1,"a":2})", "{\n  \"a\": 2,\n  \"a\\u0000\": 1\n}\n"},
      // Invalid UTF-8 in keys sorts as the U+FFFD it becomes.
      {"{\"\xff\":1,\"\xef\xbf\xbc\":2}", "{\n  \"\xef\xbf\xbc\": 2,\n  \"\xef\xbf\xbd\": 1\n}\n"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(shown(body), expected) << body;
}

// Objects beyond a few thousand members are sorted another way, to spare
// memory; the result must be the same.
TEST(PrintJson, SortsLargeObjects) {
  std::vector<int> order(6000);
  // 2383 and 6000 share no factor, so each number from 0 to 5999 turns up once, out of order: 0,
  // 2383, 4766, 1149 and so on.
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<int>((i * 2383) % 6000);  // a permutation
  std::string body = "{";
  // Adding 100000 gives all keys six digits, so byte order equals numeric order and the expected
  // text can simply count upwards. The comma left after the last member is the one the two repeats
  // below need.
  for (const int n : order)
    body += "\"k" + std::to_string(100000 + n) + "\":" + std::to_string(n) + ",";
  body += "\"k100007\":\"again\",\"\\u006b100009\":\"escaped\"}";
  std::string expected = "{\n";
  for (int n = 0; n < 6000; ++n) {
    const std::string value = n == 7 ? "\"again\"" : n == 9 ? "\"escaped\"" : std::to_string(n);
    expected += "  \"k" + std::to_string(100000 + n) + "\": " + value + (n < 5999 ? ",\n" : "\n");
  }
  expected += "}\n";
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which have thousands of
  // lines.
  EXPECT_TRUE(shown(body) == expected);
}

TEST(PrintJson, EscapesTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\u00e9\/\u0041")", "\"é/A\""},
      {"\"<>&\"", R"("\u003c\u003e\u0026")"},
      {R"("\u003C")", R"("\u003c")"},
      {R"("\"\\")", R"("\"\\")"},
      {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {R"("\u0008\u000C\u000A\u000D\u0009")", R"("\b\f\n\r\t")"},
      {R"("\u0000\u0001\u001f\u001F")", R"("\u0000\u0001\u001f\u001f")"},
      {R"("\u007f")", "\"\x7f\""},
      {"\"\xe2\x80\xa8\xe2\x80\xa9\"", R"("\u2028\u2029")"},
      {R"("\u2028\u2029\u2027")", "\"\\u2028\\u2029\xe2\x80\xa7\""},
      {"\"\xff\xe2\x82\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {R"("\ud83d\ude00\ud83d")", "\"\U0001F600\xef\xbf\xbd\""},
      {R"({"<k>":"v"})", "{\n  \"\\u003ck\\u003e\": \"v\"\n}\n"},
  };
  for (const auto& [body, expected] : cases) {
    // Only the object case spells out its final newline; the others get it here. back() needs a
    // non-empty expectation, and even the shortest has its quotes.
    const std::string expectedLine = expected.back() == '\n' ? expected : expected + "\n";
    EXPECT_EQ(shown(body), expectedLine) << body;
  }
}

// Long strings are written in slices; escapes, surrogate pairs and
// multi-byte characters must come out whole wherever a slice ends.
TEST(PrintJson, LongStringsComeOutWhole) {
  std::string body = "\"";
  // The decoded form of body, grown piece by piece in step with it. The invalid byte \xff is
  // entered here as the U+FFFD it reads as.
  std::string text;
  const std::string pieces[][2] = {
      {"plain text ", "plain text "},
      {"\\u00e9", "é"},
      {"é", "é"},
      {"<", "<"},
      {"\\ud83d\\ude00", "\U0001F600"},
      {"\\n", "\n"},
      {"\xe2\x80\xa8", "\xe2\x80\xa8"},
      {"\xff", "\xef\xbf\xbd"},
  };
  for (std::size_t i = 0; body.size() < 3'000'000; ++i) {
    // The i / 3 term breaks the plain cycle through the eight pieces: the indexes run 0, 7, 6, 6,
    // 5, 4, 4, 3, so some pieces also meet themselves. Whole pieces are added, so the body ends at
    // or just past three million bytes with no escape cut in half.
    const auto& piece = pieces[(i * 7 + i / 3) % std::size(pieces)];
    body += piece[0];
    text += piece[1];
  }
  body += "\"";
  std::string expected = "\"";
  // The expectation comes from appendEscapedText, so this checks that slicing changes nothing
  // against escaping in one go. The escapes themselves are pinned by literal texts in
  // EscapesTexts.
  json::appendEscapedText(text, json::InvalidByte::ReplacementChar, expected);
  expected += "\"\n";
  EXPECT_TRUE(shown(body) == expected);
}

TEST(PrintJson, NumbersAsShown) {
  const std::string digits30 = "123456789012345678901234567890";
  // A 308-digit integer is below 10^308 and so within a double's range; the 400 nines at the end
  // of the table are not.
  const std::string digits308 = "9" + std::string(307, '8');
  const std::pair<std::string, std::string> cases[] = {
      // Plain integers keep their digits, whatever their size.
      {"0", "0"},
      {"100", "100"},
      {"-7", "-7"},
      {"-0", "-0"},
      {"9007199254740991", "9007199254740991"},  // 2^53 - 1
      {"9007199254740992", "9007199254740992"},  // 2^53
      {"9007199254740993", "9007199254740993"},  // 2^53 + 1, not representable
      {"-9007199254740993", "-9007199254740993"},
      {"18446744073709551615", "18446744073709551615"},  // 2^64 - 1
      {"18446744073709551616", "18446744073709551616"},  // 2^64
      {"100000000000000000000000", "100000000000000000000000"},
      {digits30, digits30},
      {"-" + digits30, "-" + digits30},
      {digits308, digits308},
      // Everything else: shortest digits of the nearest double.
      {"1.0", "1"},
      {"1.50", "1.5"},
      {"-1.5", "-1.5"},
      {"1E2", "100"},
      {"100e-2", "1"},
      {"12.50e1", "125"},
      {"0.1", "0.1"},
      {"0.000001", "0.000001"},
      {"0.0000001", "1e-7"},
      {"9.99e-7", "9.99e-7"},
      {"1.5e-10", "1.5e-10"},
      {"123e18", "123000000000000000000"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"-1.25e21", "-1.25e+21"},
      {"9007199254740993.0", "9007199254740992"},
      {"18446744073709551615.0", "18446744073709552000"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
      {"-0.0", "-0"},
      {"0e5", "0"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      // Too large for a double: the body is shown as it came.
      {"1e400", "1e400"},
      {"9" + std::string(399, '9'), "9" + std::string(399, '9')},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(shown(body), expected + "\n") << body;
  EXPECT_EQ(shown("[9007199254740993,1.0,{\"n\":-0}]"),
            "[\n  9007199254740993,\n  1,\n  {\n    \"n\": -0\n  }\n]\n");
  // One number out of range sends the whole body back raw: the 1 gets no line of its own and the
  // space after the comma stays.
  EXPECT_EQ(shown("[1, 1e400]"), "[1, 1e400]\n");
}

TEST(PrintJson, ShowsWhatDoesNotReadAsItCame) {
  const std::string cases[] = {
      "",
      "not json\n",
      "<html>\n<body>Bad Gateway</body>\n</html>\n",
      "{\"a\":1} {\"b\":2}",
      "[1,2]x",
      std::string(10001, '[') + std::string(10001, ']'),
      "\xEF\xBB\xBF{}",
  };
  // The newline is added even when the body ends in one, so "not json\n" comes out with two, and
  // an empty body gives a lone newline. The 10001 brackets are one level more than kMaxDepth
  // allows.
  for (const std::string& body : cases) EXPECT_EQ(shown(body), body + "\n");
}

TEST(PrintJson, DeepNestingIsWritten) {
  const std::size_t depth = 10000;
  std::string out;
  // The depth equals kMaxDepth, the deepest body that reads. Indentation alone makes about 200
  // million bytes of output, so this test is costly to repeat. The assertion stops the test if the
  // run fails, as the checks below need a filled out.
  ASSERT_TRUE(testing::runOnSmallStack(
      [&] { out = shown(std::string(depth, '[') + std::string(depth, ']')); }));
  std::size_t lines = 0;
  for (const char c : out) lines += c == '\n';
  // All levels but the innermost take an opening and a closing line, and the innermost "[]" takes
  // one. Depth 3 gives 5 lines, with "[]" indented by 4.
  EXPECT_EQ(lines, 2 * depth - 1);
  EXPECT_EQ(out.substr(0, 4), "[\n  ");
  const std::size_t innermost = out.find("[]");
  ASSERT_NE(innermost, std::string::npos);
  EXPECT_EQ(innermost, out.rfind('\n', innermost) + 1 + 2 * (depth - 1));
  EXPECT_EQ(out.substr(out.size() - 3), "\n]\n");
}

// Random values, written compactly with random white space and key order,
// must come out so that reading the output gives the same value, and
// showing the output again changes nothing.
class RandomJson {
 public:
  explicit RandomJson(unsigned seed) : random_(seed) {}

  std::string value(int depth) {
    // Below depth 4 only the five scalar cases can be drawn, which ends the recursion: at most
    // five containers nest. Otherwise arrays are twice as likely as objects.
    switch (pick(depth > 4 ? 5 : 8)) {
      case 0:
        return "null";
      case 1:
        return pick(2) ? "true" : "false";
      case 2:
        return number();
      case 3:
        return string();
      case 4:
        // The engine yields 32-bit values, so these integers run from 0 to 4294967295; negative
        // numbers come from number().
        return std::to_string(static_cast<int64_t>(random_()));
      case 5:
      case 6:
        return array(depth);
      default:
        return object(depth);
    }
  }

 private:
  // n must not be zero, since it is the divisor.
  std::size_t pick(std::size_t n) { return random_() % n; }

  std::string space() {
    static const char* const kSpaces[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
    return kSpaces[pick(std::size(kSpaces))];
  }

  std::string number() {
    // Each literal must fit a double. One like 1e400 would make parseJson fail and end the round
    // trip.
    static const char* const kNumbers[] = {
        "0",     "-0",        "1.5",           "1e21", "1E-7",
        "0.001", "-2.5e-300", "123456789.125", "3e0",  "18446744073709551616",
        "1e-400"};
    return kNumbers[pick(std::size(kNumbers))];
  }

  std::string string() {
    static const char* const kPieces[] = {
        "a",       "Z",    "\\n", "\\u00e9",        "é",       "<",    "&",
        "\\\"",    "\\\\", "\\/", "\\ud83d\\ude00", "\\ud800", "\xff", "\xe2\x80\xa8",
        "\\u0001", " ",    "key"};
    std::string text = "\"";
    for (std::size_t n = pick(5); n > 0; --n) text += kPieces[pick(std::size(kPieces))];
    return text + "\"";
  }

  std::string array(int depth) {
    std::string text = "[" + space();
    for (std::size_t n = pick(5), i = 0; i < n; ++i) {
      if (i > 0) text += "," + space();
      text += value(depth + 1) + space();
    }
    return text + "]";
  }

  std::string object(int depth) {
    std::string text = "{" + space();
    for (std::size_t n = pick(6), i = 0; i < n; ++i) {
      if (i > 0) text += "," + space();
      // Keys come from string(), which may be empty or repeat, so the last-one-wins rule is
      // exercised too. The compiler may choose the order in which these operands draw from
      // random_, so one seed can give different bodies on different compilers.
      text += string() + space() + ":" + space() + value(depth + 1) + space();
    }
    return text + "}";
  }

  std::mt19937 random_;
};

TEST(PrintJson, RoundTripsGeneratedValues) {
  RandomJson generator(12345);
  for (int round = 0; round < 2000; ++round) {
    const std::string body = generator.value(0);
    JsonValue original;
    ASSERT_TRUE(parseJson(body, original)) << body;
    const std::string out = shown(body);
    JsonValue reread;
    ASSERT_TRUE(parseJson(out, reread)) << body << "\n" << out;
    // Values are compared, not spellings: 1E-7 is shown as 1e-7, and 1e-400 as 0.
    EXPECT_TRUE(sameValue(original, reread)) << body << "\n" << out;
    // This also proves that out was laid out again and not passed through, since the raw fallback
    // would have added a second newline.
    EXPECT_EQ(shown(out), out) << body;
  }
}

}  // namespace
}  // namespace viravi::json
