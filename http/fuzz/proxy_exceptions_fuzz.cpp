// libFuzzer target: the proxy decision, NO_PROXY matching above all.
//
// The input gives a target address, the NO_PROXY list, the proxy variable's
// value and whether REQUEST_METHOD is set. For each decision:
// - it is the same when taken twice, and when NO_PROXY is written in upper
//   case;
// - a CGI refusal comes only for an http target with a proxy set;
// - with "*" among the exceptions, with the target's own host name listed,
//   for "localhost" and for loopback addresses, the request goes direct;
// - more exceptions never send a direct request through the proxy;
// - without a proxy value nothing is proxied or refused.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "http/proxy_selection.h"

namespace {

using viravi::http::ProxyChoice;
using viravi::http::UrlParts;

struct Case {
  std::string target;
  std::string noProxy;
  std::string proxy;
  bool cgi = false;
  bool lowerCaseNames = false;
};

[[noreturn]] void fail(const char* what, const Case& c, const std::string& noProxy) {
  std::fprintf(stderr, "proxy_exceptions_fuzz: %s\ntarget: %s\nNO_PROXY: %s\nproxy: %s\ncgi: %d\n",
               what, c.target.c_str(), noProxy.c_str(), c.proxy.c_str(), c.cgi ? 1 : 0);
  std::abort();
}

ProxyChoice decide(const Case& c, const UrlParts& target, const std::string& noProxy) {
  std::map<std::string, std::string> environment;
  const bool https = target.scheme == "https";
  const char* proxyName = c.lowerCaseNames ? (https ? "https_proxy" : "http_proxy")
                                           : (https ? "HTTPS_PROXY" : "HTTP_PROXY");
  environment[proxyName] = c.proxy;
  environment[c.lowerCaseNames ? "no_proxy" : "NO_PROXY"] = noProxy;
  if (c.cgi) environment["REQUEST_METHOD"] = "GET";
  return viravi::http::chooseProxy(target, [&](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

bool same(const ProxyChoice& a, const ProxyChoice& b) {
  return a.proxy == b.proxy && a.host == b.host && a.port == b.port && a.refusal == b.refusal;
}

bool direct(const ProxyChoice& choice) {
  return choice.proxy.empty() && !choice.refusal;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, host.c_str(), bytes.data()) == 1) return bytes[0] == 127;
  if (inet_pton(AF_INET6, host.c_str(), bytes.data()) != 1) return false;
  constexpr std::array<unsigned char, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  constexpr std::array<unsigned char, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return bytes == kLoopback ||
         (std::equal(kMapped.begin(), kMapped.end(), bytes.begin()) && bytes[12] == 127);
}

// Targets the input picks from, so that loopback, localhost, IPv6 and ports
// come up often; the input may also give its own.
constexpr const char* kTargets[] = {"http://127.0.0.1:4002",
                                    "http://localhost:8080/x",
                                    "https://[::1]:443",
                                    "http://[::ffff:127.0.0.2]",
                                    "http://10.1.2.3:80",
                                    "https://node.example.com",
                                    "http://sub.node.example.com:4002",
                                    "https://[2001:db8::7]:8443",
                                    "http://EXAMPLE.org.",
                                    "http://127.000.000.001",
                                    "http://[fe80::1%25eth0]:9"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  Case c;
  const std::size_t pick = provider.ConsumeIntegralInRange<std::size_t>(0, std::size(kTargets));
  c.target = pick < std::size(kTargets) ? kTargets[pick] : provider.ConsumeRandomLengthString(64);
  c.proxy = provider.ConsumeBool() ? provider.ConsumeRandomLengthString(48) : "http://proxy:3128";
  c.cgi = provider.ConsumeIntegralInRange(0, 7) == 0;
  c.lowerCaseNames = provider.ConsumeBool();
  c.noProxy = provider.ConsumeRemainingBytesAsString();

  const auto parsed = viravi::http::parseUrl(c.target);
  const UrlParts* target = std::get_if<UrlParts>(&parsed);
  if (target == nullptr) return 0;

  const ProxyChoice choice = decide(c, *target, c.noProxy);
  if (!same(choice, decide(c, *target, c.noProxy))) fail("two decisions differ", c, c.noProxy);
  if (!same(choice, decide(c, *target, upper(c.noProxy))))
    fail("an upper-case NO_PROXY decides otherwise", c, upper(c.noProxy));

  const bool refusedAsCgi = c.cgi && target->scheme == "http" && !c.proxy.empty();
  if (refusedAsCgi != (choice.refusal == "refusing to use HTTP_PROXY value in CGI environment" &&
                       choice.proxy.empty())) {
    fail("a CGI refusal where there should be none, or none where there should be one", c,
         c.noProxy);
  }
  if (refusedAsCgi) return 0;

  if (c.proxy.empty() && !direct(choice)) fail("proxied or refused without a proxy", c, c.noProxy);
  if (!direct(decide(c, *target, c.noProxy + ",*")))
    fail("\"*\" among the exceptions does not go direct", c, c.noProxy + ",*");

  const std::string host = viravi::http::hostName(*target);
  if (!host.empty() && host.find(',') == std::string::npos) {
    const std::string withHost = c.noProxy + "," + host;
    if (!direct(decide(c, *target, withHost)))
      fail("the target's own host among the exceptions does not go direct", c, withHost);
  }
  if (isLoopback(host) && !direct(choice)) fail("a loopback target is proxied", c, c.noProxy);

  if (direct(choice)) {
    for (const char* extra : {",other.example", ",10.0.0.0/8", ",[::1]:1", ", .example.com"}) {
      if (!direct(decide(c, *target, c.noProxy + extra)))
        fail("one more exception sends a direct request through the proxy", c, c.noProxy + extra);
    }
  }
  return 0;
}
