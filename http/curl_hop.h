// The hop over libcurl: one request and its reply per easy handle, with the
// time limits, credentials, proxy and trusted roots the request names. No
// curl type leaves this interface.
#pragma once

#include <optional>
#include <string>

#include "http/hop.h"

namespace viravi::http {

struct CurlApi;
using CurlHandle = void;

/// Sends each hop over the engine build it needs: the one with TLS for an
/// https address or an https proxy, the one without for any other, each
/// loaded on first use, so a call that never needs TLS never loads OpenSSL.
/// Each hop gets a fresh easy handle: one request per process leaves nothing
/// worth reusing. Owns the global state of the engines it set up and tears
/// it down when it goes.
class CurlHop final : public Hop {
 public:
  CurlHop() = default;
  ~CurlHop() override;
  CurlHop(const CurlHop&) = delete;
  CurlHop& operator=(const CurlHop&) = delete;

  /// An engine that cannot be loaded or set up fails the hop with its reason.
  HopResult send(const HopRequest& request) override;

 private:
  /// The TLS engine's built-in directory of trusted roots when it holds
  /// hashed names, else nullptr; looked at once, on the first hop that
  /// takes the system's trust.
  const char* systemTrustDirectory(const CurlApi& curl, CurlHandle* handle);

  std::optional<std::string> systemDirectory_;  ///< empty: none
  /// The engines whose global state this hop set up: plain, TLS.
  const CurlApi* initialised_[2] = {nullptr, nullptr};
};

}  // namespace viravi::http
