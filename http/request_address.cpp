/*
 * Splits an address into parts, resolves a redirect target against a base and writes the parts
 * back as text, either as they stood or in the form sent. parseUrl peels the text from both ends,
 * handing the authority to parseAuthority and parseHostPort, which fill one UrlParts between them;
 * the first fault found ends the parse and is returned in its place. Escapes stay as written in
 * the parts, so toString can reproduce them. The two masking functions at the end search raw text
 * instead of UrlParts, since they also serve addresses that failed to parse.
 */
#include "http/request_address.h"

#include <algorithm>
#include <cctype>

#include "http/escape.h"
#include "text/quote.h"

namespace viravi::http {
namespace {

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The cast matters: a byte of 0x80 or above may be a negative char, for which std::isxdigit is
// undefined.
bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Expects a character that isHexDigit has accepted, since there is no failure value: 'B' gives 11,
// and whatever is neither a decimal digit nor a-f is treated as A-F.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

/// The complaint about a '%' at the front of `s` that is not followed by two
/// hex digits, or nothing when the escape is sound.
std::optional<UrlError> checkEscape(std::string_view s) {
  if (s.size() >= 3 && isHexDigit(s[1]) && isHexDigit(s[2])) return std::nullopt;
  return UrlError{"invalid URL escape " + text::quote(s.substr(0, 3))};
}

std::optional<UrlError> checkEscapes(std::string_view s) {
  for (std::size_t i = s.find('%'); i != std::string_view::npos; i = s.find('%', i + 1)) {
    if (auto error = checkEscape(s.substr(i))) return error;
  }
  return std::nullopt;
}

// Decodes in one pass, so a '%' that comes out of an escape is not read again: "%2541" becomes
// "%41", not "A". A malformed escape ends the decoding with its error and no partial text.
std::variant<std::string, UrlError> decodeEscapes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (auto error = checkEscape(s.substr(i))) return *error;
    out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    // Two of the three escape bytes are skipped here and the loop's own step takes the third.
    i += 2;
  }
  return out;
}

/// Host characters: letters, digits and the few punctuation marks a host,
/// an IPv6 literal or a registered name may carry. Bytes of 0x80 and above
/// pass for international names.
bool isHostByte(char c) {
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:[]<>\"-_.~";
  return isAlnum(c) || static_cast<unsigned char>(c) >= 0x80 ||
         kAllowed.find(c) != std::string_view::npos;
}

bool isUserInfoByte(char c) {
  // '@' is allowed because parseAuthority splits at the last one, so earlier ones belong to the
  // user info. '%' passes here and is judged by decodeEscapes.
  static constexpr std::string_view kAllowed = "-._:~!$&'()*+,;=%@";
  return isAlnum(c) || kAllowed.find(c) != std::string_view::npos;
}

// Takes the port with its colon, so that "[::1]80" is refused for the missing ':' while an empty
// view or a lone ":" passes. The number's size is not judged here; isDialablePort does that.
std::optional<UrlError> checkPort(std::string_view colonPort) {
  const bool valid =
      colonPort.empty() ||
      (colonPort.front() == ':' && std::all_of(colonPort.begin() + 1, colonPort.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }));
  if (valid) return std::nullopt;
  return UrlError{"invalid port " + text::quote(colonPort) + " after host"};
}

// Fills host and port in `url` after all checks have passed; on an error those fields are
// untouched.
std::optional<UrlError> parseHostPort(std::string_view hostPort, UrlParts& url) {
  std::string_view host = hostPort;
  std::string_view colonPort;
  if (hostPort.starts_with('[')) {
    // Brackets are matched first because the colons inside an IPv6 literal are not port
    // separators: "[::1]:80" gives host "[::1]" and colonPort ":80".
    const std::size_t close = hostPort.rfind(']');
    if (close == std::string_view::npos) return UrlError{"missing ']' in host"};
    host = hostPort.substr(0, close + 1);
    colonPort = hostPort.substr(close + 1);
  } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    // The last colon starts the port, so "a:1:80" has host "a:1" and port "80".
    host = hostPort.substr(0, colon);
    colonPort = hostPort.substr(colon);
  }
  if (auto error = checkPort(colonPort)) return error;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '%') {
      if (auto error = checkEscape(host.substr(i))) return error;
      // Only bytes beyond ASCII (and "%" itself) may be escaped in a host: an
      // escaped ASCII byte would make the name shown differ from the one dialled.
      const std::string_view escape = host.substr(i, 3);
      // A first hex digit below 8 means a byte below 0x80: "%41" is refused, "%C3" passes. The two
      // digits need no skipping, as the next rounds accept them as ordinary host characters.
      if (hexValue(escape[1]) < 8 && escape != "%25") {
        return UrlError{"invalid URL escape " + text::quote(escape)};
      }
      continue;
    }
    if (!isHostByte(host[i])) {
      return UrlError{"invalid character " + text::quote(host.substr(i, 1)) + " in host name"};
    }
  }
  url.host = std::string(host);
  url.portColon = !colonPort.empty();
  url.port = colonPort.empty() ? std::string() : std::string(colonPort.substr(1));
  return std::nullopt;
}

// Checks the host before the user info, so when both are bad the host's error is the one reported.
std::optional<UrlError> parseAuthority(std::string_view authority, UrlParts& url) {
  url.hasAuthority = true;
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return parseHostPort(authority, url);
  if (auto error = parseHostPort(authority.substr(at + 1), url)) return error;
  const std::string_view userInfo = authority.substr(0, at);
  if (!std::all_of(userInfo.begin(), userInfo.end(), isUserInfoByte)) {
    return UrlError{"net/url: invalid userinfo"};
  }
  url.hasUserInfo = true;
  url.rawUserInfo = std::string(userInfo);
  // The first colon divides name from password, so "u:p:q" gives "u" and "p:q". With no colon,
  // npos makes the substr below take the whole user info and `password` stays unset, unlike "u:",
  // which sets it to an empty string.
  const std::size_t colon = userInfo.find(':');
  auto user = decodeEscapes(userInfo.substr(0, colon));
  if (auto* error = std::get_if<UrlError>(&user)) return *error;
  url.user = std::get<std::string>(std::move(user));
  if (colon != std::string_view::npos) {
    auto password = decodeEscapes(userInfo.substr(colon + 1));
    // The usual reason would quote the escape: three bytes of the password.
    if (std::holds_alternative<UrlError>(password)) {
      return UrlError{"invalid URL escape in password"};
    }
    url.password = std::get<std::string>(std::move(password));
  }
  return std::nullopt;
}

/// The scheme at the front of `text` (letters, digits, "+-." after a leading
/// letter, ended by ':'), or an empty view when there is none.
std::variant<std::string_view, UrlError> schemeOf(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string_view();
      continue;
    }
    if (c == ':') {
      if (i == 0) return UrlError{"missing protocol scheme"};
      return text.substr(0, i);
    }
    return std::string_view();
  }
  return std::string_view();
}

/// Joins a reference path onto a base path and removes "." and ".."
/// segments, always giving a path that starts with one '/'.
std::string resolvePath(std::string_view base, std::string_view reference) {
  std::string full;
  if (reference.empty()) {
    full = base;
  } else if (reference.front() != '/') {
    const std::size_t slash = base.rfind('/');
    full = std::string(base.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    full += reference;
  } else {
    full = reference;
  }
  // An empty path stays empty; wireAddress supplies the '/' when the request is written.
  if (full.empty()) return {};

  std::string out = "/";
  // True while the next segment should follow the leading '/' directly. An absolute path begins
  // with an empty segment, so "/a/b/../c" builds "//a/b", falls back to "//a", grows to "//a/c"
  // and loses the extra slash at the end.
  bool first = true;
  std::string_view remaining = full;
  std::string_view segment;
  bool more = true;
  while (more) {
    const std::size_t slash = remaining.find('/');
    more = slash != std::string_view::npos;
    segment = remaining.substr(0, slash);
    remaining = more ? remaining.substr(slash + 1) : std::string_view();
    if (segment == ".") {
      first = false;
      continue;
    }
    if (segment == "..") {
      const std::string kept = out.substr(1);
      const std::size_t cut = kept.rfind('/');
      out = "/";
      // Nothing is left to climb out of, so surplus ".." segments stop at the root: "/../a" gives
      // "/a".
      if (cut == std::string::npos) {
        first = true;
      } else {
        out += kept.substr(0, cut);
      }
      continue;
    }
    if (!first) out += '/';
    out += segment;
    first = false;
  }
  // A final dot segment names a directory, so its slash is kept: "/a/b/.." gives "/a/", not "/a".
  if (segment == "." || segment == "..") out += '/';
  if (out.size() > 1 && out[1] == '/') out.erase(0, 1);
  return out;
}

}  // namespace

std::string formRequestAddress(std::string_view nodeAddr, std::string_view path) {
  std::string address;
  if (!nodeAddr.starts_with("http://") && !nodeAddr.starts_with("https://")) address = "http://";
  address += nodeAddr;
  address += path;
  return address;
}

std::variant<UrlParts, UrlError> parseUrl(std::string_view text) {
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return UrlError{"net/url: invalid control character in URL"};
  }
  UrlParts url;
  std::string_view rest = text;
  // The fragment goes first, so that a ':', '?' or '/' inside it cannot be taken for a delimiter
  // of the parts before it.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (auto error = checkEscapes(rest.substr(hash + 1))) return *error;
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const auto scheme = schemeOf(rest);
  if (const auto* error = std::get_if<UrlError>(&scheme)) return *error;
  const std::string_view schemeText = std::get<std::string_view>(scheme);
  if (!schemeText.empty()) {
    url.scheme = lowerCase(schemeText);
    rest = rest.substr(schemeText.size() + 1);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (url.scheme.empty() && !rest.starts_with('/')) {
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return UrlError{"first path segment in URL cannot contain colon"};
    }
  }
  if (rest.starts_with("//") && (!url.scheme.empty() || !rest.starts_with("///"))) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (auto error = parseAuthority(rest.substr(0, slash), url)) return *error;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (auto error = checkEscapes(rest)) return *error;
  url.path = std::string(rest);
  return url;
}

UrlParts resolveReference(const UrlParts& base, const UrlParts& reference) {
  UrlParts url = reference;
  if (reference.scheme.empty()) url.scheme = base.scheme;
  // A reference with its own scheme or authority takes no host, port or user info from the base.
  // "//other/x" borrows just the scheme.
  if (!reference.scheme.empty() || reference.hasAuthority) {
    url.path = resolvePath(reference.path, "");
    return url;
  }
  // An empty path means the same document: "#f" keeps the base's query, "?y" replaces it, and a
  // wholly empty reference keeps the base's fragment as well.
  if (reference.path.empty() && !reference.query) {
    url.query = base.query;
    if (!reference.fragment) url.fragment = base.fragment;
  }
  url.hasAuthority = base.hasAuthority;
  url.hasUserInfo = base.hasUserInfo;
  url.rawUserInfo = base.rawUserInfo;
  url.user = base.user;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;
  url.portColon = base.portColon;
  url.path = resolvePath(base.path, reference.path);
  return url;
}

std::string toString(const UrlParts& url) {
  std::string out;
  if (!url.scheme.empty()) out += url.scheme + ":";
  if (url.hasAuthority) {
    out += "//";
    // The raw form is written because a decoded name could hold a '@' or ':' that would split
    // differently when read again.
    if (url.hasUserInfo) out += url.rawUserInfo + "@";
    out += url.host;
    // An empty port keeps its colon: without it a host that holds a colon
    // of its own would read back with another port.
    if (url.portColon) out += ":" + url.port;
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

std::string wireAddress(const UrlParts& url) {
  std::string out = url.scheme + "://" + url.host;
  if (!url.port.empty()) out += ":" + url.port;
  if (url.path.empty()) {
    out += '/';
  } else {
    if (!url.path.starts_with('/')) out += '/';
    appendWireEscaped(out, url.path);
  }
  if (url.query) {
    out += '?';
    appendWireEscaped(out, *url.query);
  }
  return out;
}

std::string hostName(const UrlParts& url) {
  std::string_view host = url.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return lowerCase(host);
}

// Works on the text, so a port of any length cannot overflow. Once leading zeros are gone, two
// five-digit strings compare in the same order as their numbers: "00080" passes as "80", "65536"
// fails. An empty port passes, as effectivePort replaces it with the default.
bool isDialablePort(std::string_view port) {
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return port.size() < 5 || (port.size() == 5 && port <= "65535");
}

std::string effectivePort(const UrlParts& url) {
  if (!url.port.empty()) return url.port;
  return url.scheme == "https" ? "443" : "80";
}

std::optional<std::string> maskCutPassword(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::size_t start = schemeEnd + 3;
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  const std::size_t cut = address.find_first_of("/?#", start);
  const std::size_t colon = address.find(':', start);
  if (cut > at || colon > at) return std::nullopt;
  std::string masked(address.substr(0, colon + 1));
  masked += "***";
  masked += address.substr(at);
  return masked;
}

std::string redactPassword(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(address);
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = address.find_first_of("/?#", authorityStart);
  // If no delimiter ends the authority, the count computed from npos is still larger than what
  // remains, and substr stops at the end of the text.
  const std::string_view authority = address.substr(authorityStart, authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(address);
  std::string out(address.substr(0, authorityStart + colon + 1));
  out += "***";
  out += address.substr(authorityStart + at);
  return out;
}

}  // namespace viravi::http
