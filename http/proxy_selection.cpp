#include "http/proxy_selection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "text/quote.h"

namespace viravi::http {
namespace {

/// An IP address as 16 bytes; IPv4 addresses in their IPv4-mapped form so
/// that "::ffff:127.0.0.1" and "127.0.0.1" compare equal.
struct IpAddress {
  std::array<unsigned char, 16> bytes{};
  bool isV4 = false;
};

std::optional<IpAddress> parseIp(const std::string& text) {
  IpAddress ip;
  std::array<unsigned char, 4> v4{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) {
    ip.bytes[10] = ip.bytes[11] = 0xFF;
    std::copy(v4.begin(), v4.end(), ip.bytes.begin() + 12);
    ip.isV4 = true;
    return ip;
  }
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes.data()) == 1) {
    static constexpr std::array<unsigned char, 12> kMappedPrefix{0, 0, 0, 0, 0,    0,
                                                                 0, 0, 0, 0, 0xFF, 0xFF};
    ip.isV4 = std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), ip.bytes.begin());
    return ip;
  }
  return std::nullopt;
}

bool isLoopback(const IpAddress& ip) {
  if (ip.isV4) return ip.bytes[12] == 127;
  static constexpr std::array<unsigned char, 16> kV6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 1};
  return ip.bytes == kV6Loopback;
}

struct CidrRange {
  IpAddress network;
  int prefixBits = 0;  ///< counted over the 16-byte form

  bool contains(const IpAddress& ip) const {
    if (ip.isV4 != network.isV4) return false;
    for (std::size_t bit = 0; bit < static_cast<std::size_t>(prefixBits); ++bit) {
      const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
      if ((ip.bytes[bit / 8] & mask) != (network.bytes[bit / 8] & mask)) return false;
    }
    return true;
  }
};

std::optional<CidrRange> parseCidr(std::string_view entry) {
  const std::size_t slash = entry.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = parseIp(std::string(entry.substr(0, slash)));
  if (!ip) return std::nullopt;
  // Only a range written in dotted form is an IPv4 range, even when an IPv6
  // text spells an IPv4-mapped network.
  ip->isV4 = entry.substr(0, slash).find(':') == std::string_view::npos;
  const std::string_view bitsText = entry.substr(slash + 1);
  int bits = -1;
  const auto [end, error] =
      std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
  const int maxBits = ip->isV4 ? 32 : 128;
  if (error != std::errc() || end != bitsText.data() + bitsText.size() || bitsText.empty() ||
      bits < 0 || bits > maxBits) {
    return std::nullopt;
  }
  return CidrRange{*ip, bits + (ip->isV4 ? 96 : 0)};
}

struct IpEntry {
  IpAddress ip;
  std::string port;  ///< empty: any port
};

/// ".example.com" with `matchesItself` false only matches subdomains;
/// "example.com" (stored as ".example.com", `matchesItself` true) matches
/// the name itself too.
struct DomainEntry {
  std::string suffix;
  std::string port;
  bool matchesItself = false;
};

/// The NO_PROXY list, read once per decision.
struct Exceptions {
  bool everything = false;
  std::vector<CidrRange> ranges;
  std::vector<IpEntry> ips;
  std::vector<DomainEntry> domains;
};

std::string lowerTrimmed(std::string_view s) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

/// Splits "host:port" / "[v6]:port"; nothing when there is no port part.
std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos || close + 1 >= entry.size() || entry[close + 1] != ':') {
      return std::nullopt;
    }
    return std::pair{std::string(entry.substr(1, close - 1)), std::string(entry.substr(close + 2))};
  }
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::pair{std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1))};
}

Exceptions readExceptions(const std::string& noProxy) {
  Exceptions exceptions;
  std::string_view rest = noProxy;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string entry = lowerTrimmed(rest.substr(0, comma));
    if (!entry.empty()) {
      if (entry == "*") {
        Exceptions all;
        all.everything = true;
        return all;
      }
      if (auto range = parseCidr(entry)) {
        exceptions.ranges.push_back(*range);
      } else {
        std::string host = entry;
        std::string port;
        if (auto split = splitHostPort(entry)) {
          std::tie(host, port) = *split;
        } else if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
          host = host.substr(1, host.size() - 2);
        }
        if (auto ip = parseIp(host)) {
          exceptions.ips.push_back({*ip, port});
        } else if (!host.empty()) {
          if (host.starts_with("*.")) host.erase(0, 1);
          const bool matchesItself = host.front() != '.';
          if (matchesItself) host.insert(0, ".");
          exceptions.domains.push_back({host, port, matchesItself});
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return exceptions;
}

bool portMatches(const std::string& entryPort, const std::string& port) {
  return entryPort.empty() || entryPort == port;
}

bool isExcepted(const Exceptions& exceptions, const std::string& host, const std::string& port) {
  if (exceptions.everything) return true;
  if (const auto ip = parseIp(host)) {
    for (const auto& range : exceptions.ranges) {
      if (range.contains(*ip)) return true;
    }
    for (const auto& entry : exceptions.ips) {
      if (entry.ip.bytes == ip->bytes && portMatches(entry.port, port)) return true;
    }
  }
  for (const auto& domain : exceptions.domains) {
    const bool nameMatches =
        host.ends_with(domain.suffix) || (domain.matchesItself && host == domain.suffix.substr(1));
    if (nameMatches && portMatches(domain.port, port)) return true;
  }
  return false;
}

std::string firstSet(const EnvLookup& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    if (auto value = env(name); value && !value->empty()) return *value;
  }
  return {};
}

/// The proxy value as an address the HTTP engine takes unambiguously: a
/// value without a scheme is an http proxy; the port is always written,
/// since libcurl's own default would be 1080 for every scheme.
std::variant<UrlParts, UrlError> proxyAddress(const std::string& value) {
  const bool hasScheme = value.find("://") != std::string::npos;
  auto parsed = parseUrl(hasScheme ? value : "http://" + value);
  if (auto* error = std::get_if<UrlError>(&parsed)) return *error;
  UrlParts proxy = std::get<UrlParts>(std::move(parsed));
  if (proxy.scheme != "http" && proxy.scheme != "https" && proxy.scheme != "socks5" &&
      proxy.scheme != "socks5h") {
    return UrlError{"unsupported proxy scheme " + text::quote(proxy.scheme)};
  }
  if (proxy.host.empty()) return UrlError{"missing host"};
  // A socks5 proxy resolves the target's name itself: the name may only be
  // known on the proxy's side.
  if (proxy.scheme == "socks5") proxy.scheme = "socks5h";
  if (proxy.port.empty()) {
    proxy.port = proxy.scheme == "https" ? "443" : proxy.scheme == "http" ? "80" : "1080";
    proxy.portColon = true;
  }
  proxy.path.clear();
  proxy.query.reset();
  proxy.fragment.reset();
  return proxy;
}

}  // namespace

EnvLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyChoice chooseProxy(const UrlParts& target, const EnvLookup& env) {
  std::string value;
  if (target.scheme == "https") {
    value = firstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (target.scheme == "http") {
    value = firstSet(env, "HTTP_PROXY", "http_proxy");
    const auto requestMethod = env("REQUEST_METHOD");
    if (!value.empty() && requestMethod && !requestMethod->empty()) {
      ProxyChoice refused;
      refused.refusal = "refusing to use HTTP_PROXY value in CGI environment";
      return refused;
    }
  }
  if (value.empty()) return {};

  const std::string host = hostName(target);
  if (host == "localhost") return {};
  if (const auto ip = parseIp(host); ip && isLoopback(*ip)) return {};
  if (isExcepted(readExceptions(firstSet(env, "NO_PROXY", "no_proxy")), host,
                 effectivePort(target))) {
    return {};
  }

  ProxyChoice choice;
  // A proxy password the address grammar would cut is refused as the node's is.
  const bool schemeGiven = value.find("://") != std::string::npos;
  if (const auto masked = maskCutPassword(schemeGiven ? value : "http://" + value)) {
    choice.refusal = "invalid proxy address " +
                     text::quote(schemeGiven ? *masked : masked->substr(7)) +
                     ": net/url: invalid userinfo";
    return choice;
  }
  const auto address = proxyAddress(value);
  if (const auto* error = std::get_if<UrlError>(&address)) {
    // The proxy's own password is hidden as the node's is; a value without
    // a scheme is read as an http address here too.
    const bool hasScheme = value.find("://") != std::string::npos;
    const std::string shown =
        hasScheme ? redactPassword(value) : redactPassword("http://" + value).substr(7);
    choice.refusal = "invalid proxy address " + text::quote(shown) + ": " + error->reason;
    return choice;
  }
  const UrlParts& proxy = std::get<UrlParts>(address);
  if (!isDialablePort(proxy.port)) {
    choice.refusal = "proxyconnect tcp: dial tcp: address " + proxy.port + ": invalid port";
    return choice;
  }
  choice.proxy = toString(proxy);
  choice.host = proxy.host;
  choice.port = proxy.port;
  choice.tls = proxy.scheme == "https";
  return choice;
}

}  // namespace viravi::http
