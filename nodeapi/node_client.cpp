#include "nodeapi/node_client.h"

#include <string>
#include <utility>
#include <variant>

#include "http/http_exchange.h"
#include "http/proxy_selection.h"
#include "http/request_address.h"
#include "text/quote.h"

namespace viravi::nodeapi {
namespace {

using http::Clock;
using http::UrlParts;

constexpr int kMaxRequests = 10;

enum class Method { Get, Post };

/// The fixed messages of the failure steps that differ between the two calls.
struct StepMessages {
  const char* operation;        ///< first word of a cause text
  const char* buildFailure;     ///< the address does not parse
  const char* exchangeFailure;  ///< connect, TLS, send, wait, redirects
};

constexpr StepMessages kGetMessages{"Get", "连接失败: ", "连接失败: "};
constexpr StepMessages kPostMessages{"Post", "创建请求失败: ", "请求失败: "};

ApiResult failure(std::string message) {
  return ApiResult{{}, std::move(message)};
}

/// `<operation> "<address>": <reason>`, the password of the address hidden.
std::string cause(std::string_view operation, std::string_view address, std::string_view reason) {
  std::string text(operation);
  text += ' ';
  text += text::quote(http::redactPassword(address));
  text += ": ";
  text += reason;
  return text;
}

/// One request of the redirect chain.
struct Hop {
  UrlParts url;
  std::string shown;  ///< the address as causes name it
  bool post = false;
  std::optional<std::pair<std::string, std::string>> credentials;  ///< user, password
};

std::optional<std::pair<std::string, std::string>> credentialsOf(const UrlParts& url) {
  if (!url.hasUserInfo) return std::nullopt;
  return std::pair{url.user, url.password.value_or("")};
}

/// Trusted roots named the way OpenSSL takes them from the environment;
/// libcurl would otherwise use only its built-in places.
void useTrustSettings(http::HopRequest& request, const http::EnvLookup& env) {
  request.caFile = env("SSL_CERT_FILE").value_or("");
  request.caDir = env("SSL_CERT_DIR").value_or("");
}

/// Whether a reply is a redirect that is followed.
bool isFollowedRedirect(const http::HopReply& reply) {
  const long s = reply.status;
  return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && reply.location.has_value();
}

/// Whether a port written in an address (digits only, possibly empty) can be
/// dialled: the syntax allows any number of digits, a connection does not.
bool isDialablePort(std::string_view port) {
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return port.size() < 5 || (port.size() == 5 && port <= "65535");
}

/// What goes on the wire for `hop`.
http::HopRequest requestFor(const Hop& hop, std::string_view body, const http::ProxyChoice& proxy,
                            const http::EnvLookup& env, Clock::time_point deadline) {
  http::HopRequest request;
  request.post = hop.post;
  request.address = http::wireAddress(hop.url);
  request.host = hop.url.host;
  request.port = http::effectivePort(hop.url);
  request.https = hop.url.scheme == "https";
  if (hop.credentials) {
    request.authorization =
        "Basic " + http::base64Encode(hop.credentials->first + ":" + hop.credentials->second);
  }
  request.body = body;
  request.proxy = proxy.proxy;
  request.proxyHost = proxy.host;
  request.proxyPort = proxy.port;
  request.proxyTls = proxy.tls;
  useTrustSettings(request, env);
  request.deadline = deadline;
  request.stopAtRedirect = true;
  return request;
}

/// The hop a redirect reply leads to, or why the Location cannot be followed.
std::variant<Hop, std::string> followRedirect(const Hop& hop, long status,
                                              const std::string& location) {
  auto reference = http::parseUrl(location);
  if (const auto* error = std::get_if<http::UrlError>(&reference)) {
    return "failed to parse Location header " + text::quote(http::redactPassword(location)) + ": " +
           error->reason;
  }
  Hop next{
      http::resolveReference(hop.url, std::get<UrlParts>(reference)), {}, hop.post, std::nullopt};
  next.shown = http::toString(next.url);
  // 301, 302 and 303 turn the next request into a GET without a body;
  // 307 and 308 repeat the method and body.
  if (status != 307 && status != 308) next.post = false;
  // Credentials follow the request only while it stays with the same scheme,
  // host and port: another port may be another service, and a step down
  // from https would send them in the clear. A target with its own user
  // information brings its own.
  if (next.url.hasUserInfo) {
    next.credentials = credentialsOf(next.url);
  } else if (next.url.scheme == hop.url.scheme &&
             http::hostName(next.url) == http::hostName(hop.url) &&
             http::effectivePort(next.url) == http::effectivePort(hop.url)) {
    next.credentials = hop.credentials;
  }
  return next;
}

ApiResult call(Method method, const std::string& nodeAddr, const std::string& path,
               std::string_view body, Clock::time_point deadline) {
  const StepMessages& messages = method == Method::Get ? kGetMessages : kPostMessages;
  const std::string address = http::formRequestAddress(nodeAddr, path);
  if (const auto masked = http::maskCutPassword(address)) {
    return failure(messages.buildFailure + cause("parse", *masked, "net/url: invalid userinfo"));
  }
  auto parsed = http::parseUrl(address);
  if (const auto* error = std::get_if<http::UrlError>(&parsed)) {
    return failure(messages.buildFailure + cause("parse", address, error->reason));
  }

  http::HttpSession session;
  const http::EnvLookup env = http::processEnvironment();
  Hop hop{std::get<UrlParts>(std::move(parsed)), address, method == Method::Post, std::nullopt};
  hop.credentials = credentialsOf(hop.url);

  for (int sent = 1;; ++sent) {
    const auto exchangeFailure = [&](std::string_view reason) {
      return failure(messages.exchangeFailure + cause(messages.operation, hop.shown, reason));
    };
    if (hop.url.scheme != "http" && hop.url.scheme != "https") {
      return exchangeFailure("unsupported protocol scheme " + text::quote(hop.url.scheme));
    }
    if (hop.url.host.empty()) return exchangeFailure("http: no Host in request URL");
    if (!isDialablePort(hop.url.port)) {
      return exchangeFailure("dial tcp: address " + hop.url.port + ": invalid port");
    }
    const http::ProxyChoice proxy = http::chooseProxy(hop.url, env);
    if (proxy.refusal) return exchangeFailure(*proxy.refusal);

    const http::HopRequest request =
        requestFor(hop, hop.post ? body : std::string_view(), proxy, env, deadline);
    http::HopReply reply = session.exchange(request);
    if (reply.failure) {
      if (reply.headersArrived) return failure("读取响应失败: " + *reply.failure);
      return exchangeFailure(*reply.failure);
    }

    if (!isFollowedRedirect(reply)) {
      if (reply.status == 200) return ApiResult{std::move(reply.body), std::nullopt};
      std::string message = "API 错误 (HTTP " + std::to_string(reply.status) + "): " + reply.body;
      return ApiResult{std::move(reply.body), std::move(message)};
    }

    const std::string& location = *reply.location;
    if (sent == kMaxRequests) {
      return failure(messages.exchangeFailure +
                     cause(messages.operation, location, "stopped after 10 redirects"));
    }
    auto next = followRedirect(hop, reply.status, location);
    if (const auto* reason = std::get_if<std::string>(&next)) return exchangeFailure(*reason);
    hop = std::get<Hop>(std::move(next));
  }
}

}  // namespace

ApiResult apiGet(const std::string& nodeAddr, const std::string& path, const CallLimits& limits) {
  return call(Method::Get, nodeAddr, path, {}, Clock::now() + limits.getDeadline);
}

ApiResult apiPost(const std::string& nodeAddr, const std::string& path,
                  const json::Payload& payload, const CallLimits& limits) {
  // The deadline starts before anything else so that it bounds every later
  // step, reading the reply body included.
  const Clock::time_point deadline = Clock::now() + limits.postDeadline;
  const std::string body = json::encodePayload(payload);
  return call(Method::Post, nodeAddr, path, body, deadline);
}

std::string apiPath(std::string_view operation) {
  std::string path = "/api/v1/";
  path += operation;
  return path;
}

}  // namespace viravi::nodeapi
