#include "http/call.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/base64.h"
#include "http/escape.h"
#include "http/request_address.h"
#include "text/quote.h"

namespace viravi::http {
namespace {

constexpr int kMaxRequests = 10;

/// The word a cause of the exchange step begins with: the call's own method,
/// even once a redirect turned a POST into a GET.
std::string_view operationWord(Method method) {
  return method == Method::Get ? "Get" : "Post";
}

/// `<operation> "<address>": <reason>`, the password of the address hidden.
std::string cause(std::string_view operation, std::string_view address, std::string_view reason) {
  std::string out(operation);
  out += ' ';
  out += text::quote(redactPassword(address));
  out += ": ";
  out += reason;
  return out;
}

/// The path and query of `request`, escaped, as they follow the base address.
std::string pathAndQuery(const Request& request) {
  std::string out;
  for (const std::string& segment : request.path) {
    out += '/';
    out += pathSegmentEscape(segment);
  }
  char separator = '?';
  for (const auto& [key, value] : request.query) {
    out += separator;
    out += queryEscape(key);
    out += '=';
    out += queryEscape(value);
    separator = '&';
  }
  return out;
}

using Credentials = std::optional<std::pair<std::string, std::string>>;  ///< user, password

/// One request of the redirect chain.
struct Target {
  UrlParts url;
  std::string shown;  ///< the address as causes name it
  Method method = Method::Get;
  Credentials credentials;
};

Credentials credentialsOf(const UrlParts& url) {
  if (!url.hasUserInfo) return std::nullopt;
  return std::pair{url.user, url.password.value_or("")};
}

/// Why `target` cannot be sent at all, or nothing.
std::optional<std::string> refusal(const UrlParts& url) {
  if (url.scheme != "http" && url.scheme != "https") {
    return "unsupported protocol scheme " + text::quote(url.scheme);
  }
  if (url.host.empty()) return "http: no Host in request URL";
  if (!isDialablePort(url.port)) return "dial tcp: address " + url.port + ": invalid port";
  return std::nullopt;
}

/// What goes on the wire for `target`.
HopRequest hopRequest(const Target& target, const Request& request, const ProxyChoice& proxy,
                      const EnvLookup& env) {
  HopRequest hop;
  hop.method = target.method;
  hop.address = wireAddress(target.url);
  hop.host = target.url.host;
  hop.port = effectivePort(target.url);
  hop.https = target.url.scheme == "https";
  if (target.credentials) {
    hop.authorization =
        "Basic " + base64Encode(target.credentials->first + ":" + target.credentials->second);
  }
  if (target.method == Method::Post) {
    hop.body = request.body;
    hop.contentType = request.contentType;
  }
  hop.proxy = proxy.proxy;
  hop.proxyHost = proxy.host;
  hop.proxyPort = proxy.port;
  hop.proxyTls = proxy.tls;
  // Trusted roots named the way OpenSSL takes them from the environment;
  // libcurl would otherwise use only its built-in places.
  hop.caFile = env("SSL_CERT_FILE").value_or("");
  hop.caDir = env("SSL_CERT_DIR").value_or("");
  hop.deadline = request.deadline;
  hop.maxBody = request.maxBody;
  return hop;
}

/// The request a redirect reply leads to, or why its Location cannot be followed.
std::variant<Target, std::string> redirectTarget(const Target& from, long status,
                                                 const std::string& location) {
  auto reference = parseUrl(location);
  if (const auto* error = std::get_if<UrlError>(&reference)) {
    return "failed to parse Location header " + text::quote(redactPassword(location)) + ": " +
           error->reason;
  }
  Target next{resolveReference(from.url, std::get<UrlParts>(reference)), {}, from.method, {}};
  next.shown = toString(next.url);
  // 301, 302 and 303 turn the next request into a GET without a body;
  // 307 and 308 repeat the method and body.
  if (status != 307 && status != 308) next.method = Method::Get;
  // Credentials follow the request only while it stays with the same scheme,
  // host and port: another port may be another service, and a step down
  // from https would send them in the clear. A target with its own user
  // information brings its own.
  if (next.url.hasUserInfo) {
    next.credentials = credentialsOf(next.url);
  } else if (next.url.scheme == from.url.scheme && hostName(next.url) == hostName(from.url) &&
             effectivePort(next.url) == effectivePort(from.url)) {
    next.credentials = from.credentials;
  }
  return next;
}

}  // namespace

Outcome perform(const Request& request, Hop& hop, const EnvLookup& env) {
  const std::string address = formRequestAddress(request.node, pathAndQuery(request));
  if (const auto masked = maskCutPassword(address)) {
    return Failure{Step::Build, cause("parse", *masked, "net/url: invalid userinfo")};
  }
  auto parsed = parseUrl(address);
  if (const auto* error = std::get_if<UrlError>(&parsed)) {
    return Failure{Step::Build, cause("parse", address, error->reason)};
  }

  const std::string_view operation = operationWord(request.method);
  Target target{std::get<UrlParts>(std::move(parsed)), address, request.method, {}};
  target.credentials = credentialsOf(target.url);

  for (int sent = 1;; ++sent) {
    const auto exchangeFailure = [&](std::string_view reason) {
      return Failure{Step::Exchange, cause(operation, target.shown, reason)};
    };
    if (auto reason = refusal(target.url)) return exchangeFailure(*reason);
    const ProxyChoice proxy = chooseProxy(target.url, env);
    if (proxy.refusal) return exchangeFailure(*proxy.refusal);

    HopResult result = hop.send(hopRequest(target, request, proxy, env));
    if (auto* failure = std::get_if<HopFailure>(&result)) {
      if (failure->readingBody) return Failure{Step::Read, std::move(failure->reason)};
      return exchangeFailure(failure->reason);
    }
    auto& reply = std::get<HopResponse>(result);
    if (!isRedirectStatus(reply.status) || !reply.location) {
      return Response{reply.status, std::move(reply.body)};
    }

    const std::string& location = *reply.location;
    if (sent == kMaxRequests) {
      return Failure{Step::Exchange, cause(operation, location, "stopped after 10 redirects")};
    }
    auto next = redirectTarget(target, reply.status, location);
    if (const auto* reason = std::get_if<std::string>(&next)) return exchangeFailure(*reason);
    target = std::get<Target>(std::move(next));
  }
}

}  // namespace viravi::http
