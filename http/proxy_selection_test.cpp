#include "http/proxy_selection.h"

#include <gtest/gtest.h>

#include <map>

namespace viravi::http {
namespace {

using Environment = std::map<std::string, std::string>;

ProxyChoice choose(const std::string& address, const Environment& environment) {
  const EnvLookup lookup = [&](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  auto parsed = parseUrl(address);
  EXPECT_TRUE(std::holds_alternative<UrlParts>(parsed)) << address;
  return chooseProxy(std::get<UrlParts>(parsed), lookup);
}

struct Case {
  const char* name;
  Environment environment;
  const char* address;
  const char* proxy;  ///< expected proxy; "" for direct
};

void expectChoices(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const ProxyChoice choice = choose(c.address, c.environment);
    EXPECT_FALSE(choice.refusal.has_value()) << c.name << ": " << choice.refusal.value_or("");
    EXPECT_EQ(choice.proxy, c.proxy) << c.name;
  }
}

const Environment kHttpProxy{{"HTTP_PROXY", "http://p:3128"}};

TEST(ProxySelection, VariableFollowsTheSchemeUpperCaseFirst) {
  expectChoices({
      {"nothing set", {}, "http://node.test/", ""},
      {"http proxy", kHttpProxy, "http://node.test/", "http://p:3128"},
      {"http proxy not used for https", kHttpProxy, "https://node.test/", ""},
      {"https proxy", {{"HTTPS_PROXY", "http://s:8443"}}, "https://node.test/", "http://s:8443"},
      {"https proxy not used for http",
       {{"HTTPS_PROXY", "http://s:8443"}},
       "http://node.test/",
       ""},
      {"lower case", {{"http_proxy", "http://low:1"}}, "http://node.test/", "http://low:1"},
      {"upper case wins",
       {{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}},
       "http://node.test/",
       "http://up:1"},
      {"empty upper case counts as unset",
       {{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}},
       "http://node.test/",
       "http://low:1"},
      {"lower-case https", {{"https_proxy", "s:9"}}, "https://node.test/", "http://s:9"},
  });
}

TEST(ProxySelection, ProxyValuesAreCompleted) {
  expectChoices({
      {"no scheme", {{"HTTP_PROXY", "p:3128"}}, "http://n/", "http://p:3128"},
      {"no port", {{"HTTP_PROXY", "http://p"}}, "http://n/", "http://p:80"},
      {"https proxy port", {{"HTTP_PROXY", "https://p"}}, "http://n/", "https://p:443"},
      {"socks5 resolves remotely", {{"HTTP_PROXY", "socks5://p"}}, "http://n/", "socks5h://p:1080"},
      {"credentials kept", {{"HTTP_PROXY", "http://u:pw@p:1"}}, "http://n/", "http://u:pw@p:1"},
      {"path dropped", {{"HTTP_PROXY", "http://p:1/x"}}, "http://n/", "http://p:1"},
  });
}

TEST(ProxySelection, LocalhostAndLoopbackAreNeverProxied) {
  expectChoices({
      {"127.0.0.1", kHttpProxy, "http://127.0.0.1:4002/", ""},
      {"127.9.8.7", kHttpProxy, "http://127.9.8.7/", ""},
      {"::1", kHttpProxy, "http://[::1]:4002/", ""},
      {"mapped loopback", kHttpProxy, "http://[::ffff:127.0.0.1]/", ""},
      {"localhost", kHttpProxy, "http://localhost:4002/", ""},
      {"localhost any case", kHttpProxy, "http://LocalHost/", ""},
      {"128.0.0.1 is not loopback", kHttpProxy, "http://128.0.0.1/", "http://p:3128"},
      {"a name under localhost is", kHttpProxy, "http://x.localhost/", "http://p:3128"},
  });
}

Environment withNoProxy(const char* noProxy) {
  Environment environment = kHttpProxy;
  environment["NO_PROXY"] = noProxy;
  return environment;
}

TEST(ProxySelection, NoProxyEntries) {
  expectChoices({
      {"star", withNoProxy("*"), "http://node.test/", ""},
      {"star among others", withNoProxy("a.b, *"), "http://node.test/", ""},
      {"exact name", withNoProxy("node.test"), "http://node.test/", ""},
      {"name covers subdomains", withNoProxy("node.test"), "http://a.node.test/", ""},
      {"name is no mere suffix", withNoProxy("node.test"), "http://anode.test/", "http://p:3128"},
      {"leading dot: subdomains", withNoProxy(".node.test"), "http://a.node.test/", ""},
      {"leading dot: not itself", withNoProxy(".node.test"), "http://node.test/", "http://p:3128"},
      {"star dot", withNoProxy("*.node.test"), "http://a.node.test/", ""},
      {"case and blanks", withNoProxy("  other ,  NODE.Test  "), "http://Node.TEST/", ""},
      {"empty entries skipped", withNoProxy(",,node.test,"), "http://node.test/", ""},
      {"port matches", withNoProxy("node.test:8080"), "http://node.test:8080/", ""},
      {"port differs", withNoProxy("node.test:8080"), "http://node.test:9090/", "http://p:3128"},
      {"default port counts", withNoProxy("node.test:80"), "http://node.test/", ""},
      {"ip", withNoProxy("10.1.2.3"), "http://10.1.2.3:4002/", ""},
      {"other ip", withNoProxy("10.1.2.3"), "http://10.1.2.4/", "http://p:3128"},
      {"ip with port", withNoProxy("10.1.2.3:4002"), "http://10.1.2.3:4002/", ""},
      {"ip with other port", withNoProxy("10.1.2.3:4002"), "http://10.1.2.3:4003/",
       "http://p:3128"},
      {"ipv6", withNoProxy("fd00::1"), "http://[fd00::1]/", ""},
      {"bracketed ipv6 with port", withNoProxy("[fd00::1]:81"), "http://[fd00::1]:81/", ""},
      {"cidr", withNoProxy("10.0.0.0/8"), "http://10.200.3.4/", ""},
      {"outside cidr", withNoProxy("10.0.0.0/8"), "http://11.0.0.1/", "http://p:3128"},
      {"cidr host bits ignored", withNoProxy("192.168.7.9/24"), "http://192.168.7.200/", ""},
      {"ipv6 cidr", withNoProxy("fd00::/16"), "http://[fd00:1::2]/", ""},
      {"cidr does not match names", withNoProxy("10.0.0.0/8"), "http://node.test/",
       "http://p:3128"},
      {"lower-case variable",
       {{"HTTP_PROXY", "http://p:3128"}, {"no_proxy", "node.test"}},
       "http://node.test/",
       ""},
      {"upper case wins",
       {{"HTTP_PROXY", "http://p:3128"}, {"NO_PROXY", "other"}, {"no_proxy", "node.test"}},
       "http://node.test/",
       "http://p:3128"},
  });
}

TEST(ProxySelection, CgiEnvironmentRefusesTheHttpProxy) {
  Environment cgi = kHttpProxy;
  cgi["REQUEST_METHOD"] = "GET";
  for (const char* address : {"http://node.test/", "http://127.0.0.1:4002/"}) {
    const ProxyChoice choice = choose(address, cgi);
    EXPECT_EQ(choice.refusal, "refusing to use HTTP_PROXY value in CGI environment") << address;
  }

  // https requests and environments without an HTTP proxy are unaffected.
  cgi["HTTPS_PROXY"] = "http://s:1";
  EXPECT_EQ(choose("https://node.test/", cgi).proxy, "http://s:1");
  EXPECT_FALSE(choose("https://node.test/", cgi).refusal.has_value());
  EXPECT_FALSE(choose("http://node.test/", {{"REQUEST_METHOD", "GET"}}).refusal.has_value());
  Environment emptyMethod = kHttpProxy;
  emptyMethod["REQUEST_METHOD"] = "";
  EXPECT_EQ(choose("http://node.test/", emptyMethod).proxy, "http://p:3128");
}

TEST(ProxySelection, UnusableProxyValueIsRefusedWithItsReason) {
  const struct {
    const char* value;
    const char* refusal;
  } cases[] = {
      {"ftp://p:21", R"(invalid proxy address "ftp://p:21": unsupported proxy scheme "ftp")"},
      {"p:port", R"(invalid proxy address "p:port": invalid port ":port" after host)"},
      {"http://", R"(invalid proxy address "http://": missing host)"},
      {"ftp://u:secret@p:21",
       R"(invalid proxy address "ftp://u:***@p:21": unsupported proxy scheme "ftp")"},
      {"u:secret@p:port",
       R"(invalid proxy address "u:***@p:port": invalid port ":port" after host)"},
      {"http://u:pa/ss@127.0.0.1:1",
       R"(invalid proxy address "http://u:***@127.0.0.1:1": net/url: invalid userinfo)"},
      {"u:12?x#y@p:3", R"(invalid proxy address "u:***@p:3": net/url: invalid userinfo)"},
      {"http://127.0.0.1:99999", "proxyconnect tcp: dial tcp: address 99999: invalid port"},
      {"u:secret@p:0065536", "proxyconnect tcp: dial tcp: address 0065536: invalid port"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose("http://node.test/", {{"HTTP_PROXY", c.value}}).refusal, c.refusal) << c.value;
  }
  EXPECT_EQ(choose("http://node.test/", {{"HTTP_PROXY", "p:065535"}}).proxy, "http://p:065535");
}

}  // namespace
}  // namespace viravi::http
