/*
 * Tables of literal inputs and exact expected outputs cover most of the address functions. Where a
 * text should parse, it goes through the parsed helper, and the parts then feed toString,
 * resolveReference, wireAddress or hostName, so a parsing fault can surface in those tests as
 * well. formRequestAddress and redactPassword take raw text instead, including text that is no
 * address. Error reasons are compared whole, so rewording a message breaks a case here.
 */
#include "http/request_address.h"

#include <gtest/gtest.h>

namespace viravi::http {
namespace {

// A text that does not parse is recorded as a non-fatal failure and yields empty parts, so the
// calling test runs on and its later expectations may fail too.
UrlParts parsed(std::string_view text) {
  auto result = parseUrl(text);
  if (const auto* error = std::get_if<UrlError>(&result)) {
    ADD_FAILURE() << text << ": " << error->reason;
    return {};
  }
  return std::get<UrlParts>(std::move(result));
}

TEST(RequestAddress, SchemeIsKeptOnlyWhenWrittenExactly) {
  const struct {
    const char* node;
    const char* expected;
  } cases[] = {
      {"127.0.0.1:4002", "http://127.0.0.1:4002/api/v1/status"},
      {"http://127.0.0.1:4002", "http://127.0.0.1:4002/api/v1/status"},
      {"https://127.0.0.1:4443", "https://127.0.0.1:4443/api/v1/status"},
      {"HTTP://127.0.0.1:4002", "http://HTTP://127.0.0.1:4002/api/v1/status"},
      {"http://127.0.0.1:4002/", "http://127.0.0.1:4002//api/v1/status"},
      {"", "http:///api/v1/status"},
      {" http://h", "http:// http://h/api/v1/status"},
      {"http:/", "http://http://api/v1/status"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formRequestAddress(c.node, "/api/v1/status"), c.expected) << c.node;
  }
}

// A bad escape in the user name is quoted in the reason, but one in the password is not, which
// keeps any piece of the password out of the message. "1a:b" fails as a relative reference,
// because a scheme cannot begin with a digit.
TEST(RequestAddress, RejectsWhatCannotBeAnAddress) {
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"http://h:x/p", R"(invalid port ":x" after host)"},
      {"http://[::1]x/p", R"(invalid port "x" after host)"},
      {"http://[::1/p", "missing ']' in host"},
      {"http://a b/p", R"(invalid character " " in host name)"},
      {"http://a{b}/p", R"(invalid character "{" in host name)"},
      {"http://h/%zz", R"(invalid URL escape "%zz")"},
      {"http://h/a%4", R"(invalid URL escape "%4")"},
      {"http://h/#%x", R"(invalid URL escape "%x")"},
      {"http://u%zz:p@h/", R"(invalid URL escape "%zz")"},
      {"http://u:p%zzw@h/", "invalid URL escape in password"},
      {"http://a%20b:1/", R"(invalid URL escape "%20")"},  // hosts escape only non-ASCII
      {"http://a%41b/", R"(invalid URL escape "%41")"},
      {"http://u ser@h/", "net/url: invalid userinfo"},
      {std::string("http://h/\x01"), "net/url: invalid control character in URL"},
      {"http://h/\x7f", "net/url: invalid control character in URL"},
      {"://h/", "missing protocol scheme"},
      {"1a:b", "first path segment in URL cannot contain colon"},
  };
  for (const auto& c : cases) {
    const auto result = parseUrl(c.text);
    // This must be fatal: std::get below would throw if the text had parsed.
    ASSERT_TRUE(std::holds_alternative<UrlError>(result)) << c.text;
    EXPECT_EQ(std::get<UrlError>(result).reason, c.reason) << c.text;
  }
}

TEST(RequestAddress, SplitsAddressIntoParts) {
  // Decoding comes after splitting, so "%40" and "%3A" end up inside the user and password instead
  // of acting as delimiters. The path keeps its "%20".
  const UrlParts url = parsed("HTTP://us%40er:p%3Aw@[::1]:8080/a%20b?q=1#frag");
  EXPECT_EQ(url.scheme, "http");
  EXPECT_TRUE(url.hasUserInfo);
  EXPECT_EQ(url.user, "us@er");
  EXPECT_EQ(url.password, "p:w");
  EXPECT_EQ(url.host, "[::1]");
  EXPECT_EQ(url.port, "8080");
  EXPECT_EQ(url.path, "/a%20b");
  EXPECT_EQ(url.query, "q=1");
  EXPECT_EQ(url.fragment, "frag");
  EXPECT_EQ(hostName(url), "::1");

  const UrlParts userOnly = parsed("http://alice@h/");
  EXPECT_TRUE(userOnly.hasUserInfo);
  // No ':' means no password at all, which is distinct from an empty one.
  EXPECT_FALSE(userOnly.password.has_value());

  // An empty host parses; the exchange is what refuses it.
  const UrlParts noHost = parsed("http:///api/v1/status");
  EXPECT_TRUE(noHost.hasAuthority);
  EXPECT_EQ(noHost.host, "");
  EXPECT_EQ(noHost.path, "/api/v1/status");
}

// A relative path replaces the last segment of the base path: "other" lands beside "join", and
// "../status" drops "group" as well. A target with only a query keeps the path and replaces "x=1".
// The base's user info carries over only when the target has no authority of its own, so "u:p" is
// not passed on to "elsewhere".
TEST(RequestAddress, ResolvesRedirectTargets) {
  const UrlParts base = parsed("http://u:p@node:4002/api/v1/group/join?x=1");
  const struct {
    const char* location;
    const char* expected;
  } cases[] = {
      {"/api/v1/other", "http://u:p@node:4002/api/v1/other"},
      {"other", "http://u:p@node:4002/api/v1/group/other"},
      {"../status", "http://u:p@node:4002/api/v1/status"},
      {"./", "http://u:p@node:4002/api/v1/group/"},
      {"?y=2", "http://u:p@node:4002/api/v1/group/join?y=2"},
      {"/a/./b/../c", "http://u:p@node:4002/a/c"},
      {"//elsewhere:81/p", "http://elsewhere:81/p"},
      {"https://elsewhere/p/../q", "https://elsewhere/q"},
      {"http://v:w@elsewhere/", "http://v:w@elsewhere/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(resolveReference(base, parsed(c.location))), c.expected) << c.location;
  }
}

// Written back out, an address reads as the same parts; an empty port keeps
// its colon, or a host holding a colon would lend its tail as the port.
TEST(RequestAddress, WritesBackWhatItRead) {
  for (const char* address : {"http://h:/x", "//:W:", "http://a:b:", "http://u:p@[::1]:/?q#f"}) {
    const UrlParts url = parsed(address);
    EXPECT_EQ(toString(url), address);
    const UrlParts again = parsed(toString(url));
    EXPECT_EQ(again.host, url.host) << address;
    EXPECT_EQ(again.port, url.port) << address;
  }
  // The relative target takes over the base's authority, including the colon of its empty port.
  EXPECT_EQ(toString(resolveReference(parsed("http://h:/a"), parsed("b"))), "http://h:/b");
}

// Escapes already present stay as they are, so "%41" does not become "%2541", while each byte of a
// UTF-8 character is escaped separately. An empty path becomes "/", even before a query. Dot
// segments survive, since removing them is left to resolveReference.
TEST(RequestAddress, WireAddressDropsUserInfoAndEscapesUnsafeBytes) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"http://u:p@h:1/api/v1/status#f", "http://h:1/api/v1/status"},
      {"http://h", "http://h/"},
      {"http://h?q=%41", "http://h/?q=%41"},
      {"http://h/a b/\xc3\xa9", "http://h/a%20b/%C3%A9"},
      {"https://[::1]:4443/x/../y", "https://[::1]:4443/x/../y"},
  };
  for (const auto& c : cases) EXPECT_EQ(wireAddress(parsed(c.address)), c.expected) << c.address;
}

// The mask reaches to the last "@" of the authority, so "p@ss" is hidden whole, and an empty
// password is masked too. An "@" in the query lies past the authority and changes nothing.
TEST(RequestAddress, RedactsOnlyThePassword) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"http://alice:secret@h:1/api", "http://alice:***@h:1/api"},
      {"http://alice:@h/api", "http://alice:***@h/api"},
      {"http://alice@h/api", "http://alice@h/api"},
      {"http://alice:p@ss@h/api", "http://alice:***@h/api"},
      {"http://h/api?who=a:b@c", "http://h/api?who=a:b@c"},
      {"http://alice:secret@h:bad/api", "http://alice:***@h:bad/api"},
      {"no scheme at all", "no scheme at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactPassword(c.address), c.expected) << c.address;
}

}  // namespace
}  // namespace viravi::http
