// One HTTP request/reply exchange over libcurl, without redirects: the
// caller walks redirects itself so that every hop gets its own proxy and
// credential decision. No curl type leaves this interface.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace viravi::http {

using Clock = std::chrono::steady_clock;

/// What to send on one hop.
struct HopRequest {
  bool post = false;          ///< POST with `body`, else GET without a body
  std::string address;        ///< as `wireAddress` gives it
  std::string host;           ///< host name of the address, for failure reasons
  std::string port;           ///< port of the address (explicit or the scheme's default)
  bool https = false;         ///< the address's scheme is https
  std::string authorization;  ///< full header value, or empty for none
  std::string_view body;      ///< POST only; must outlive the exchange
  std::string proxy;          ///< proxy address, or empty to go direct
  std::string proxyHost;      ///< the proxy's host and port, for failure reasons
  std::string proxyPort;
  bool proxyTls = false;  ///< the proxy is an https proxy
  std::string caFile;     ///< trusted roots file, or empty for the system default
  std::string caDir;      ///< trusted roots directory, or empty for the system default
  Clock::time_point deadline;
  bool stopAtRedirect = false;  ///< skip the body of a redirect reply that has a Location
};

/// What came back. `headersArrived` tells a failure while sending and
/// waiting (exchange) from one while reading the body (read).
struct HopReply {
  long status = 0;
  std::optional<std::string> location;  ///< first Location header, when non-empty
  std::string body;                     ///< decompressed
  bool headersArrived = false;
  std::optional<std::string> failure;  ///< reason, when the exchange or the read failed
};

/// Owns the HTTP engine's global state for the whole call. Each hop gets a
/// fresh easy handle: one request per process leaves nothing worth reusing.
/// A hop that needs TLS (an https address or an https proxy) is served by the
/// engine built with TLS, any other by the one without: both are loaded on
/// first use, so a call that never needs TLS never loads OpenSSL.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  /// Sends one request and reads its reply. An engine that cannot be loaded
  /// or set up fails the exchange with its reason.
  HopReply exchange(const HopRequest& request);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace viravi::http
