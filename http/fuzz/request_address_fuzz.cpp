// libFuzzer target: reading request addresses and redirect targets.
//
// The input is split at its first NUL byte into an address and a redirect
// reference. For every address that parses:
// - writing it out and reading it again gives the same parts, and writing
//   those gives the same text;
// - hiding the password replaces exactly the password's text with "***";
// - the path and query sent on the request line hold no byte that may not
//   stand there;
// - a reference resolved against it has no "." or ".." path segments left;
// - Basic authorization's base64 decodes back to the user info.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "http/base64.h"
#include "http/request_address.h"

namespace {

using viravi::http::UrlParts;

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail = {}) {
  std::fprintf(stderr, "request_address_fuzz: %s\ninput: %.*s\ndetail: %.*s\n", what,
               static_cast<int>(input.size()), input.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

const UrlParts* parsed(const std::variant<UrlParts, viravi::http::UrlError>& result) {
  return std::get_if<UrlParts>(&result);
}

bool sameParts(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.hasAuthority == b.hasAuthority &&
         a.hasUserInfo == b.hasUserInfo && a.rawUserInfo == b.rawUserInfo && a.user == b.user &&
         a.password == b.password && a.host == b.host && a.port == b.port &&
         a.portColon == b.portColon && a.path == b.path && a.query == b.query &&
         a.fragment == b.fragment;
}

std::string base64Decode(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(kAlphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

bool hasDotSegment(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

bool isWireSafe(std::string_view text) {
  static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || kUnsafe.find(c) != std::string_view::npos) return false;
  }
  return true;
}

void checkAddress(const UrlParts& url, std::string_view input) {
  const std::string text = viravi::http::toString(url);
  const auto again = viravi::http::parseUrl(text);
  const UrlParts* reread = parsed(again);
  if (reread == nullptr) fail("an address written out no longer parses", input, text);
  if (!sameParts(url, *reread)) fail("an address written out reads as other parts", input, text);
  if (viravi::http::toString(*reread) != text) fail("writing out is not stable", input, text);

  // Addresses in causes and on the wire always carry a scheme and a host;
  // relative references are only resolved against one.
  if (!url.scheme.empty() && url.hasAuthority) {
    const std::string redacted = viravi::http::redactPassword(text);
    if (url.password) {
      const std::size_t colon = url.rawUserInfo.find(':');
      UrlParts hidden = url;
      hidden.rawUserInfo = url.rawUserInfo.substr(0, colon + 1) + "***";
      if (redacted != viravi::http::toString(hidden))
        fail("the password is not replaced exactly", input, redacted);
    } else if (!url.hasUserInfo && redacted != text) {
      fail("an address without user info was changed", input, redacted);
    }

    const std::string wire = viravi::http::wireAddress(url);
    const std::size_t pathStart =
        url.scheme.size() + 3 + url.host.size() + (url.port.empty() ? 0 : url.port.size() + 1);
    if (wire.compare(0, url.scheme.size() + 3, url.scheme + "://") != 0 ||
        !isWireSafe(std::string_view(wire).substr(pathStart))) {
      fail("the request line would carry an unsafe byte", input, wire);
    }
    (void)viravi::http::hostName(url);
    const std::string port = viravi::http::effectivePort(url);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
      fail("the effective port is not digits", input, port);
  }

  if (url.hasUserInfo) {
    const std::string credentials = url.user + ":" + url.password.value_or("");
    if (base64Decode(viravi::http::base64Encode(credentials)) != credentials)
      fail("base64 does not decode back", input, credentials);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view address = input.substr(0, nul);
  const std::string_view reference =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  (void)viravi::http::formRequestAddress(address, "/api/v1/status");
  (void)viravi::http::redactPassword(input);
  const auto base = viravi::http::parseUrl(address);
  const UrlParts* url = parsed(base);
  if (url == nullptr) return 0;
  checkAddress(*url, input);

  const auto target = viravi::http::parseUrl(reference);
  if (const UrlParts* ref = parsed(target)) {
    const UrlParts resolved = viravi::http::resolveReference(*url, *ref);
    if (hasDotSegment(resolved.path))
      fail("a dot segment survived resolution", input, resolved.path);
    if (!resolved.path.empty() && resolved.path.front() != '/' && (resolved.hasAuthority))
      fail("a resolved path under a host does not begin with '/'", input, resolved.path);
    (void)viravi::http::toString(resolved);
  }
  return 0;
}
