// The HTTP engine (libcurl built by us, see http/curl/) is loaded on first
// use; see curl_loader.cpp.
#pragma once

#include <optional>
#include <string>

namespace viravi::http {

/// The two builds of the engine: the same curl source and options, with and
/// without TLS. A request that needs no TLS loads no TLS library.
enum class Engine {
  Plain,  ///< http only: libviravi-curl-plain.so
  Tls,    ///< http and https, OpenSSL and nghttp2: libviravi-curl-tls.so
};

/// Makes `engine` the one that libcurl's functions go to from now on, loading
/// it first if needed. Returns why it cannot be used (it is missing or
/// incomplete), or nothing when it can.
std::optional<std::string> useEngine(Engine engine);

}  // namespace viravi::http
