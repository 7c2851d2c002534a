// The HTTP engine (libcurl built by us, see http/curl/) is loaded on first
// use; see curl_loader.cpp. Only the libcurl hop includes this.
#pragma once

#include <curl/curl.h>

#include <string>
#include <variant>

namespace viravi::http {

/// The two builds of the engine: the same curl source and options, with and
/// without TLS. A request that needs no TLS loads no TLS library.
enum class Engine {
  Plain,  ///< http only: libviravi-curl-plain.so
  Tls,    ///< http and https, OpenSSL and nghttp2: libviravi-curl-tls.so
};

/// The libcurl functions we call, as one engine provides them. Each engine
/// has its own table; code that drives a transfer calls through the table of
/// the engine it was handed, never through libcurl's own names.
///
/// `easySetopt` and `easyGetinfo` are variadic: unlike curl.h's macros of the
/// same names, nothing checks the argument's type here, so options are set
/// through the checked setter of the hop (curl_hop.cpp).
struct CurlApi {
  CURLcode (*globalInit)(long flags) = nullptr;
  void (*globalCleanup)() = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL* handle) = nullptr;
  CURLcode (*easyPerform)(CURL* handle) = nullptr;
  CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode code) = nullptr;
  curl_slist* (*slistAppend)(curl_slist* list, const char* line) = nullptr;
  void (*slistFreeAll)(curl_slist* list) = nullptr;
};

/// The functions of `engine`, loading it on the first request for it, or why
/// it cannot be used (it is missing or incomplete). Either answer stays the
/// same for the life of the process.
std::variant<const CurlApi*, std::string> loadEngine(Engine engine);

}  // namespace viravi::http
