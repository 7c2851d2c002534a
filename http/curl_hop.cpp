#include "http/curl_hop.h"

#include <string>
#include <type_traits>

#include "http/curl_handles.h"
#include "http/curl_loader.h"
#include "http/system_trust.h"
#include "http/transfer.h"
#include "http/transfer_failure.h"

#ifndef VIRAVI_VERSION
#define VIRAVI_VERSION "dev"
#endif

namespace viravi::http {
namespace {

constexpr long kKeepAliveSeconds = 30;
constexpr const char* kUserAgent = "viravi/" VIRAVI_VERSION;

/// Sets options one after another through the engine's table and remembers
/// the first one refused. libcurl reads each option's value as the kind its
/// number says; curl.h checks that for direct calls, and the setter checks it
/// here at compile time for calls through the table.
class OptionSetter {
 public:
  OptionSetter(const CurlApi& curl, CURL* handle) : curl_(curl), handle_(handle) {}

  template <CURLoption option, typename Value>
  void set(Value value, const char* name, const char* nameEnd = "") {
    if constexpr (option < CURLOPTTYPE_OBJECTPOINT) {
      static_assert(std::is_same_v<Value, long>, "this option takes a long");
    } else if constexpr (option < CURLOPTTYPE_FUNCTIONPOINT) {
      static_assert(std::is_pointer_v<Value> && !std::is_function_v<std::remove_pointer_t<Value>>,
                    "this option takes a data pointer");
    } else if constexpr (option < CURLOPTTYPE_OFF_T) {
      static_assert(std::is_pointer_v<Value> && std::is_function_v<std::remove_pointer_t<Value>>,
                    "this option takes a function pointer");
    } else {
      static_assert(option < CURLOPTTYPE_BLOB && std::is_same_v<Value, curl_off_t>,
                    "this option takes a curl_off_t");
    }
    if (!failed_.empty()) return;
    if (curl_.easySetopt(handle_, option, value) != CURLE_OK) failed_ = std::string(name) + nameEnd;
  }

  /// Sets the callback `<name>FUNCTION` and `<name>DATA`, the pointer libcurl hands back to it.
  template <CURLoption function, CURLoption data, typename Callback>
  void setCallback(Callback callback, Transfer* transfer, const char* name) {
    set<function>(callback, name, "FUNCTION");
    set<data>(transfer, name, "DATA");
  }

  /// The name of the first option refused, or empty.
  const std::string& failure() const { return failed_; }

 private:
  const CurlApi& curl_;
  CURL* handle_;
  std::string failed_;
};

/// The request's own header lines, and libcurl defaults that must not be
/// sent switched off; false when memory runs out.
bool buildHeaders(const HopRequest& request, HeaderList& headers, HeaderList& proxyHeaders) {
  bool ok = headers.add("Accept:") && headers.add("Accept-Encoding: gzip");
  if (!request.authorization.empty()) {
    ok = ok && headers.add("Authorization: " + request.authorization);
  }
  if (request.method == Method::Post) {
    if (!request.contentType.empty()) {
      ok = ok && headers.add("Content-Type: " + std::string(request.contentType));
    }
    ok = ok && headers.add("Expect:");
  }
  return ok && proxyHeaders.add("Proxy-Connection:");
}

/// The engine that serves `request`: the one with TLS when the address or
/// the proxy needs it.
Engine engineFor(const HopRequest& request) {
  return request.https || request.proxyTls ? Engine::Tls : Engine::Plain;
}

std::size_t slot(Engine engine) {
  return engine == Engine::Tls ? 1 : 0;
}

/// Whether a hop takes the system's trusted roots: no variable names any.
bool usesSystemTrust(const HopRequest& request) {
  return request.caFile.empty() && request.caDir.empty();
}

/// The trusted roots of a hop over TLS, for the node and for an https proxy
/// alike. A file named in the request replaces the engine's built-in bundle
/// and a directory its built-in directory, each keeping the other built-in
/// place, the way OpenSSL itself takes SSL_CERT_FILE and SSL_CERT_DIR.
///
/// With neither named, the engine's built-ins are the system's bundle
/// (CAINFO, /etc/ssl/certs/ca-certificates.crt) and its hashed directory
/// (CAPATH, /etc/ssl/certs), and OpenSSL would parse the bundle whole
/// (Debian's holds some 145 certificates: about 20 ms) before every
/// handshake, while from the directory it reads only the issuers a chain
/// needs, looked up by the hash of their subject. update-ca-certificates
/// writes both from the same certificates, so the directory alone trusts
/// exactly what both did: when `systemDirectory` (the built-in directory,
/// when it holds hashed names) is given, the bundle is not read at all. A
/// system whose directory holds no hashed names keeps both built-ins.
void setTrust(OptionSetter& options, const HopRequest& request, const char* systemDirectory) {
  if (usesSystemTrust(request)) {
    if (systemDirectory == nullptr) return;
    options.set<CURLOPT_CAINFO>(static_cast<const char*>(nullptr), "CAINFO");
    options.set<CURLOPT_PROXY_CAINFO>(static_cast<const char*>(nullptr), "PROXY_CAINFO");
    options.set<CURLOPT_CAPATH>(systemDirectory, "CAPATH");
    options.set<CURLOPT_PROXY_CAPATH>(systemDirectory, "PROXY_CAPATH");
    return;
  }
  if (!request.caFile.empty()) {
    options.set<CURLOPT_CAINFO>(request.caFile.c_str(), "CAINFO");
    options.set<CURLOPT_PROXY_CAINFO>(request.caFile.c_str(), "PROXY_CAINFO");
  }
  if (!request.caDir.empty()) {
    options.set<CURLOPT_CAPATH>(request.caDir.c_str(), "CAPATH");
    options.set<CURLOPT_PROXY_CAPATH>(request.caDir.c_str(), "PROXY_CAPATH");
  }
}

/// Configures one transfer; returns the name of the first option libcurl
/// refused, or empty. `systemDirectory` is as for `setTrust`.
std::string setOptions(const CurlApi& curl, CURL* handle, Engine engine, Transfer& transfer,
                       const HeaderList& headers, const HeaderList& proxyHeaders, char* errorBuffer,
                       std::chrono::milliseconds remaining, const char* systemDirectory) {
  const HopRequest& request = *transfer.request;
  OptionSetter options(curl, handle);
  options.set<CURLOPT_ERRORBUFFER>(errorBuffer, "ERRORBUFFER");
  options.set<CURLOPT_URL>(request.address.c_str(), "URL");
  // The engine without TLS has no https to allow; it is only given http
  // addresses, so both allow exactly the address's own scheme.
  options.set<CURLOPT_PROTOCOLS_STR>(engine == Engine::Tls ? "http,https" : "http",
                                     "PROTOCOLS_STR");
  options.set<CURLOPT_PATH_AS_IS>(1L, "PATH_AS_IS");
  options.set<CURLOPT_NOSIGNAL>(1L, "NOSIGNAL");
  options.set<CURLOPT_FOLLOWLOCATION>(0L, "FOLLOWLOCATION");
  options.set<CURLOPT_HTTP_VERSION>(
      request.https ? long{CURL_HTTP_VERSION_2TLS} : long{CURL_HTTP_VERSION_1_1}, "HTTP_VERSION");
  options.set<CURLOPT_USERAGENT>(kUserAgent, "USERAGENT");
  // Accept-Encoding is our own header and the body arrives as sent: only
  // gzip is undone, by us, and a damaged stream is never let through.
  options.set<CURLOPT_HTTP_CONTENT_DECODING>(0L, "HTTP_CONTENT_DECODING");
  options.set<CURLOPT_HTTPHEADER>(headers.get(), "HTTPHEADER");
  options.set<CURLOPT_PROXYHEADER>(proxyHeaders.get(), "PROXYHEADER");
  options.set<CURLOPT_HEADEROPT>(long{CURLHEADER_SEPARATE}, "HEADEROPT");
  options.set<CURLOPT_SUPPRESS_CONNECT_HEADERS>(1L, "SUPPRESS_CONNECT_HEADERS");
  // An empty proxy and an empty exception list make libcurl take exactly
  // the decision made by our own proxy selection, never the environment's.
  options.set<CURLOPT_PROXY>(request.proxy.c_str(), "PROXY");
  options.set<CURLOPT_NOPROXY>("", "NOPROXY");
  // Trusted roots mean nothing without TLS, and the engine without it
  // refuses them.
  if (engine == Engine::Tls) setTrust(options, request, systemDirectory);
  options.set<CURLOPT_TCP_KEEPALIVE>(1L, "TCP_KEEPALIVE");
  options.set<CURLOPT_TCP_KEEPIDLE>(kKeepAliveSeconds, "TCP_KEEPIDLE");
  options.set<CURLOPT_TCP_KEEPINTVL>(kKeepAliveSeconds, "TCP_KEEPINTVL");
  options.set<CURLOPT_TIMEOUT_MS>(static_cast<long>(remaining.count()), "TIMEOUT_MS");
  options.set<CURLOPT_CONNECTTIMEOUT_MS>(
      static_cast<long>(std::chrono::milliseconds(kBackstopConnectLimit).count()),
      "CONNECTTIMEOUT_MS");
  // One request per hop: libcurl would send it again after a refused
  // HTTP/2 stream, a demand for HTTP/1.1 or a connection found dead, each
  // time taking the first one for unprocessed. The hook before each request
  // refuses every one after the first, and the socket hook refuses the new
  // connection such a second request would go out on.
  options.setCallback<CURLOPT_PREREQFUNCTION, CURLOPT_PREREQDATA>(onRequestStart, &transfer,
                                                                  "PREREQ");
  options.setCallback<CURLOPT_OPENSOCKETFUNCTION, CURLOPT_OPENSOCKETDATA>(onOpenSocket, &transfer,
                                                                          "OPENSOCKET");
  options.setCallback<CURLOPT_CLOSESOCKETFUNCTION, CURLOPT_CLOSESOCKETDATA>(
      onCloseSocket, &transfer, "CLOSESOCKET");
  options.set<CURLOPT_NOPROGRESS>(0L, "NOPROGRESS");
  options.setCallback<CURLOPT_XFERINFOFUNCTION, CURLOPT_XFERINFODATA>(onProgress, &transfer,
                                                                      "XFERINFO");
  options.setCallback<CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA>(onHeader, &transfer, "HEADER");
  options.setCallback<CURLOPT_WRITEFUNCTION, CURLOPT_WRITEDATA>(onBody, &transfer, "WRITE");
  if (request.method == Method::Post) {
    options.set<CURLOPT_POST>(1L, "POST");
    options.set<CURLOPT_POSTFIELDSIZE_LARGE>(static_cast<curl_off_t>(request.body.size()),
                                             "POSTFIELDSIZE_LARGE");
    options.set<CURLOPT_POSTFIELDS>(request.body.data(), "POSTFIELDS");
  } else {
    options.set<CURLOPT_HTTPGET>(1L, "HTTPGET");
  }
  return options.failure();
}

HopFailure failed(bool readingBody, std::string reason) {
  return HopFailure{readingBody, std::move(reason)};
}

/// The reply of a finished transfer: the decoded body, or why it failed and
/// whether that was before or after the reply head.
HopResult finish(const CurlApi& curl, CURLcode code, Transfer& transfer, const char* errorBuffer) {
  HopResponse reply;
  reply.status = transfer.status;
  reply.location = std::move(transfer.location);
  const bool readingBody = transfer.finalHeaders;
  if (transfer.stoppedAtRedirect) return reply;
  // The reply is the outcome once it has arrived whole, whatever happened
  // after it: a server may answer before it has read the whole request and
  // then stop reading, and sending the rest may fail.
  const bool whole = code == CURLE_OK ||
                     (replyComplete(transfer) && !transfer.outOfMemory && !transfer.abortReason);
  if (whole && replyLengthBroken(transfer)) return failed(true, "unexpected EOF");
  if (whole) {
    if (transfer.gzip) {
      if (auto damaged = transfer.gzip->finish()) return failed(readingBody, std::move(*damaged));
    }
    reply.body = std::move(transfer.body);
    return reply;
  }
  const std::string detail =
      errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl.easyStrerror(code));
  if (transfer.outOfMemory) return failed(readingBody, "out of memory");
  if (transfer.abortReason) return failed(readingBody, *transfer.abortReason);
  // A sign or a non-digit in front: libcurl refuses the length itself
  // before the header reaches us. Like every other length that does not say
  // where the body ends, it fails the read.
  if (code == CURLE_WEIRD_SERVER_REPLY && detail.starts_with("Invalid Content-Length"))
    return failed(true, "bad Content-Length");
  if (transfer.resendRefused) return failed(readingBody, *transfer.resendRefused);
  if (transfer.finalHeaders) return failed(true, readReason(code, transfer, detail));
  return failed(false, exchangeReason(code, transfer, detail));
}

}  // namespace

const char* CurlHop::systemTrustDirectory(const CurlApi& curl, CURL* handle) {
  if (!systemDirectory_) {
    const char* builtIn = nullptr;
    const bool hashed = curl.easyGetinfo(handle, CURLINFO_CAPATH, &builtIn) == CURLE_OK &&
                        builtIn != nullptr && hasHashedCertificates(builtIn);
    systemDirectory_ = hashed ? builtIn : "";
  }
  return systemDirectory_->empty() ? nullptr : systemDirectory_->c_str();
}

CurlHop::~CurlHop() {
  for (const CurlApi* curl : initialised_) {
    if (curl != nullptr) curl->globalCleanup();
  }
}

HopResult CurlHop::send(const HopRequest& request) {
  const Engine engine = engineFor(request);
  auto loaded = loadEngine(engine);
  if (auto* missing = std::get_if<std::string>(&loaded)) return failed(false, std::move(*missing));
  const CurlApi& curl = *std::get<const CurlApi*>(loaded);
  const CurlApi*& initialised = initialised_[slot(engine)];
  if (initialised == nullptr) {
    if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return failed(false, "libcurl could not be initialised");
    }
    initialised = &curl;
  }
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::now());
  if (remaining.count() <= 0) return failed(false, kDeadlineExceeded);
  HeaderList headers(curl);
  HeaderList proxyHeaders(curl);
  if (!buildHeaders(request, headers, proxyHeaders)) return failed(false, "out of memory");
  // Everything the handle points to is declared before it, so it outlives
  // the handle: the handle's sockets report their closing to the transfer.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.curl = &curl;
  transfer.request = &request;
  transfer.errorBuffer = errorBuffer;
  transfer.started = Clock::now();
  const EasyHandle handle = makeEasyHandle(curl);
  if (!handle) return failed(false, "libcurl could not create a transfer handle");
  transfer.handle = handle.get();
  const char* systemDirectory = engine == Engine::Tls && usesSystemTrust(request)
                                    ? systemTrustDirectory(curl, handle.get())
                                    : nullptr;
  if (const std::string refused = setOptions(curl, handle.get(), engine, transfer, headers,
                                             proxyHeaders, errorBuffer, remaining, systemDirectory);
      !refused.empty()) {
    return failed(false, "libcurl refused the option CURLOPT_" + refused);
  }
  const CURLcode code = curl.easyPerform(handle.get());
  return finish(curl, code, transfer, errorBuffer);
}

}  // namespace viravi::http
