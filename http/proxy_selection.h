// Which proxy, if any, one request goes through. Decided here from the
// standard environment variables and handed to libcurl explicitly, so every
// redirect hop gets its own decision and libcurl's own environment reading
// never takes part.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "http/request_address.h"

namespace viravi::http {

/// Reads one environment variable: its value, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The process environment through `getenv`.
EnvLookup processEnvironment();

/// Outcome of the proxy decision for one request.
struct ProxyChoice {
  std::string proxy;                   ///< proxy address for the HTTP engine; empty: go direct
  std::string host;                    ///< the proxy's host, for failure reasons
  std::string port;                    ///< the proxy's port, for failure reasons
  bool tls = false;                    ///< the proxy is spoken to over TLS (an https proxy)
  std::optional<std::string> refusal;  ///< set when the request must not be sent at all
};

/// HTTP_PROXY for http targets, HTTPS_PROXY for https targets (upper-case
/// name first, then lower-case; empty counts as unset), minus the NO_PROXY
/// exceptions, "localhost" and loopback addresses. With REQUEST_METHOD set
/// (a CGI environment) an http target with an HTTP proxy value is refused.
ProxyChoice chooseProxy(const UrlParts& target, const EnvLookup& env);

}  // namespace viravi::http
