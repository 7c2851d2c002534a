// One hop of an HTTP call: one request sent, one reply read, no redirect
// followed. The redirect loop of a call (call.cpp) decides everything a hop
// carries (address, method, body, credentials, proxy, trusted roots,
// deadline) and sends it through this interface, so that the loop runs the
// same over the libcurl engine (curl_hop.h) and over a scripted fake in tests
// (scripted_hop.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http/body_limit.h"

namespace viravi::http {

using Clock = std::chrono::steady_clock;

enum class Method { Get, Post };

/// What to send on one hop.
struct HopRequest {
  Method method = Method::Get;   ///< POST with `body`, else GET without a body
  std::string address;           ///< as `wireAddress` gives it
  std::string host;              ///< host name of the address, for failure reasons
  std::string port;              ///< port of the address (explicit or the scheme's default)
  bool https = false;            ///< the address's scheme is https
  std::string authorization;     ///< full header value, or empty for none
  std::string_view body;         ///< POST only; must outlive the hop
  std::string_view contentType;  ///< POST only, or empty for none; must outlive the hop
  std::string proxy;             ///< proxy address, or empty to go direct
  std::string proxyHost;         ///< the proxy's host and port, for failure reasons
  std::string proxyPort;
  bool proxyTls = false;  ///< the proxy is an https proxy
  std::string caFile;     ///< trusted roots file, or empty for the system default
  std::string caDir;      ///< trusted roots directory, or empty for the system default
  Clock::time_point deadline;
  std::size_t maxBody = kMaxReplyBody;  ///< most bytes of body, as sent and as decoded
};

/// A reply whose head arrived and whose body was read. A redirect that will
/// be followed (301, 302, 303, 307 or 308 with a Location) comes without its
/// body: nobody reads it.
struct HopResponse {
  long status = 0;
  std::optional<std::string> location;  ///< first Location header, when not empty
  std::string body;                     ///< decompressed
};

/// Why a hop failed, and whether the reply's head had arrived (the body was
/// being read) or not (connecting, sending, waiting).
struct HopFailure {
  bool readingBody = false;
  std::string reason;
};

using HopResult = std::variant<HopResponse, HopFailure>;

/// Sends one request and reads its reply.
class Hop {
 public:
  virtual ~Hop() = default;
  virtual HopResult send(const HopRequest& request) = 0;
};

/// Whether a reply with `status` is a redirect a call follows when it names a Location.
inline bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace viravi::http
