#include "http/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace viravi::http {
namespace {

// Each escaper on the same bytes: what a path segment keeps beyond a query
// value is the sub-delimiters and ":", never "/", "?", "#", "%" or "@"; the
// wire keeps all of that and existing escapes, escaping only what may not
// stand in a request line.
TEST(Escape, EachPartKeepsItsOwnBytes) {
  const struct {
    std::string text;
    std::string segment;
    std::string query;
    std::string wire;
  } cases[] = {
      {"", "", "", ""},
      {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
      {"did:wyr:abc", "did:wyr:abc", "did%3Awyr%3Aabc", "did:wyr:abc"},
      {"!$&'()*+,;=", "!$&'()*+,;=", "%21%24%26%27%28%29%2A%2B%2C%3B%3D", "!$&'()*+,;="},
      {"a b+c/d?e=f&g#h%", "a%20b+c%2Fd%3Fe=f&g%23h%25", "a%20b%2Bc%2Fd%3Fe%3Df%26g%23h%25",
       "a%20b+c/d?e=f&g#h%"},
      {"user@host", "user%40host", "user%40host", "user@host"},
      {"%41", "%2541", "%2541", "%41"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D",
       "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"[]", "%5B%5D", "%5B%5D", "[]"},
      {std::string("\0\x01\x1f\x7f", 4), "%00%01%1F%7F", "%00%01%1F%7F", "%00%01%1F%7F"},
      {"\xc3\xa9\xff", "%C3%A9%FF", "%C3%A9%FF", "%C3%A9%FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(pathSegmentEscape(c.text), c.segment);
    EXPECT_EQ(queryEscape(c.text), c.query);
    std::string wire = "/";
    appendWireEscaped(wire, c.text);
    EXPECT_EQ(wire, "/" + c.wire);
  }
}

}  // namespace
}  // namespace viravi::http
