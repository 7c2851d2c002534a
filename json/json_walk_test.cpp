// Walking a body value by value, and the decoding that writes, cuts and
// orders strings without holding their text.
#include "json/json_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/string_writer.h"
#include "json/json_text.h"

namespace viravi::json {
namespace {

// Strings whose decoded text differs from their bytes in every way there
// is: escapes of each kind, surrogate pairs and lone surrogates, valid and
// invalid UTF-8, and plain ASCII around them.
const std::vector<std::string> kRawStrings = {
    "",
    "plain",
    "plain but longer",
    R"(esc\"aped\\and\/slash)",
    R"(\b\f\n\r\t)",
    R"(\u0041\u00e9\u4f60)",
    R"(\ud83d\ude00 pair)",
    R"(\ud83d lone high)",
    R"(\ude00 lone low)",
    "\xc3\xa9 raw \xe4\xbd\xa0",
    "\xff invalid \xc3",
    "\xed\xa0\x80 surrogate bytes",
    "A",
    R"(\u0041)",
    "B",
    "\xef\xbf\xbd",
    R"(\ufffd)",
};

std::string decodedText(std::string_view raw) {
  std::string text;
  appendDecodedString(raw, text);
  return text;
}

TEST(JsonWalk, StringsCompareAsTheirDecodedTexts) {
  for (const std::string& a : kRawStrings) {
    for (const std::string& b : kRawStrings) {
      const int expected = decodedText(a).compare(decodedText(b));
      const int order = compareDecoded(a, b);
      // Only the sign of std::string::compare is specified, so both results are reduced to -1, 0
      // or 1 first.
      EXPECT_EQ((order > 0) - (order < 0), (expected > 0) - (expected < 0)) << a << " | " << b;
    }
  }
}

TEST(JsonWalk, DecodedTextsAreWrittenAndCutAsAWholeDecodeWould) {
  std::string longText;
  // Long enough to span several of the 4096-byte slices that writeDecodedString works in, with
  // escapes and multi-byte characters throughout.
  for (std::size_t i = 0; i < 30000; ++i) longText += kRawStrings[i % kRawStrings.size()];
  std::vector<std::string> cases = kRawStrings;
  cases.push_back(longText);
  for (const std::string& raw : cases) {
    const std::string expected = decodedText(raw);
    // The first two capacities are below the 3 * 4096 + 16 = 12304 bytes that writeDecodedString
    // requests at a time, the last is well above.
    for (const std::size_t capacity : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 18}) {
      io::StringWriter written(capacity);
      writeDecodedString(raw, written);
      EXPECT_EQ(written.str(), expected) << capacity;
    }
    for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, std::size_t{16}}) {
      // Starts with one byte already present, because the limit applies to the growth and not to
      // the total size.
      std::string prefix = "x";
      appendDecodedPrefix(raw, limit, prefix);
      // A last character may be added while the growth is still equal to the limit, and it has at
      // most four bytes; the 1 is the leading "x".
      ASSERT_LE(prefix.size(), 1 + limit + 4) << raw;
      EXPECT_EQ(prefix.substr(1), expected.substr(0, prefix.size() - 1)) << raw;
      // Growth beyond the limit must tell a longer text from one that just fits: the three bytes
      // of U+FFFD at limit 3 are not longer.
      EXPECT_EQ(prefix.size() - 1 > limit, expected.size() > limit) << raw;
    }
  }
}

TEST(JsonWalk, VisitsMembersAndElementsInBodyOrder) {
  // Brackets and an escaped quote inside strings must not end a value early, and spaces stand
  // around most tokens.
  const std::string body =
      R"( { "a" : [ 1 , "x\"]" , { "}" : [] } , -2.5e3 ] , "b\u0022" : null , "c":{} } )";
  ASSERT_TRUE(readsLeniently(body));
  const JsonWalk walk(body);
  std::vector<std::string> keys;
  std::vector<Kind> kinds;
  walk.forEachMember(walk.top(), [&](std::string_view key, std::size_t value) {
    keys.emplace_back(key);
    kinds.push_back(walk.kindAt(value));
    if (key == "a") {
      std::vector<std::string> elements;
      walk.forEachElement(value, [&](std::size_t element) {
        elements.emplace_back(body.substr(element, walk.end(element) - element));
      });
      EXPECT_EQ(elements,
                (std::vector<std::string>{"1", R"("x\"]")", R"({ "}" : [] })", "-2.5e3"}));
    }
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"a", R"(b\u0022)", "c"}));
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Array, Kind::Null, Kind::Object}));
  // One space follows the closing brace, hence the 1.
  EXPECT_EQ(walk.end(walk.top()), body.size() - 1);
}

TEST(JsonWalk, NumbersBeyondADoubleAreNullAndStillWellFormed) {
  for (const std::string& number :
       {std::string("1e400"), std::string("-1e400"), std::string(400, '9')}) {
    ASSERT_TRUE(readsLeniently("[" + number + "]")) << number;
    EXPECT_EQ(JsonWalk(number).kindAt(0), Kind::Null) << number;
  }
  // A number too small for a double is still a Number; only one that is too large reads as Null.
  EXPECT_EQ(JsonWalk("1e-400").kindAt(0), Kind::Number);
  // In turn: no value, a trailing comma, a key without a value, two values, a raw control byte in
  // a string, and a byte order mark.
  for (const char* body : {"", "[1,]", "{\"a\"}", "1 2", "[\"\x01\"]", "\xef\xbb\xbf{}"}) {
    EXPECT_FALSE(readsLeniently(body)) << body;
  }
}

}  // namespace
}  // namespace viravi::json
