/*
 * Checks the encoder against fixed pairs that cover all three tail lengths, "+" and "/", bytes
 * above 0x7f and embedded zeros, which need the explicit length to get into the string.
 */
#include "http/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace viravi::http {
namespace {

TEST(Base64, PadsToWholeQuads) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a:", "YTo="},
      {"ab:", "YWI6"},
      {"abc:", "YWJjOg=="},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"\xff\xfe", "//4="},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
  };
  for (const auto& [bytes, encoded] : cases) {
    EXPECT_EQ(base64Encode(bytes), encoded) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace viravi::http
