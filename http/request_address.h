// Request addresses: forming them from the node address, reading them (and
// redirect targets) into parts, and showing them in error causes. Parsing is
// done here rather than by libcurl so an unusable address is reported before
// anything touches the network, in words that name the fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace viravi::http {

/// An address or a relative reference, split as written. Only `user` and
/// `password` are percent-decoded; everything else keeps its escapes.
struct UrlParts {
  std::string scheme;  ///< lower case; empty for a relative reference
  bool hasAuthority = false;
  bool hasUserInfo = false;
  std::string rawUserInfo;              ///< as written, without the "@"
  std::string user;                     ///< decoded
  std::optional<std::string> password;  ///< decoded; present when the user info has a ':'
  std::string host;                     ///< as written; IPv6 literals keep their brackets
  std::string port;                     ///< digits only, possibly empty
  bool portColon = false;               ///< a ':' stood after the host, digits or not
  std::string path;
  std::optional<std::string> query;  ///< without the '?'
  std::optional<std::string> fragment;
};

/// Why a text is not an address.
struct UrlError {
  std::string reason;
};

/// The node address with "http://" put in front unless it already begins with
/// exactly "http://" or "https://", followed by `path`. Nothing else changes.
std::string formRequestAddress(std::string_view nodeAddr, std::string_view path);

/// Splits and checks `text`: control bytes, percent escapes, the host's
/// characters, the port's digits and the user info's characters.
std::variant<UrlParts, UrlError> parseUrl(std::string_view text);

/// `reference` (a redirect target) resolved against `base`, dot segments removed.
UrlParts resolveReference(const UrlParts& base, const UrlParts& reference);

/// The address written back out, user info and fragment included.
std::string toString(const UrlParts& url);

/// The address as handed to the HTTP engine: scheme, host, port, path and
/// query; no user info, no fragment, bytes unsafe on a request line escaped.
std::string wireAddress(const UrlParts& url);

/// Host name without IPv6 brackets, lower-cased.
std::string hostName(const UrlParts& url);

/// The port written in the address, or the scheme's default ("80"/"443").
std::string effectivePort(const UrlParts& url);

/// Whether a port as written in an address (digits only, possibly empty)
/// can be dialled: the syntax allows any number of digits, a connection
/// does not.
bool isDialablePort(std::string_view port);

/// `address` with the password of its user info, if any, replaced by "***"
/// (the user name stays). Works on texts that do not parse as well.
std::string redactPassword(std::string_view address);

/// An address refused and with its password masked, when the
/// password holds an unescaped "/", "?" or "#". The address grammar ends the
/// authority at such a byte, so the password would be read as host, port,
/// path or fragment: named in messages, and its head even dialled. An "@"
/// past that byte tells that user information was meant, since our paths and
/// escaped queries never hold one. Everything from the first ":" after the
/// scheme to the last "@" is masked, for that is where the password stands.
std::optional<std::string> maskCutPassword(std::string_view address);

}  // namespace viravi::http
