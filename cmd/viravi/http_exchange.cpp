/*
 * Carries out one HTTP request with libcurl and turns the outcome into a HopReply, leaving
 * redirects to the caller. HttpSession::exchange builds the header lists, sets up a fresh handle
 * and blocks in curl_easy_perform; meanwhile the callbacks record status, headers, body, sockets
 * and any reason for stopping in one Transfer. finish then reads that record together with
 * libcurl's result code to choose between a decoded body and a failure text. The session keeps
 * libcurl's global state alive, and exchange does not check it, so setupFailure is the place to
 * learn whether it came up.
 */
#include "http_exchange.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "curl_handles.h"
#include "gzip_body.h"

#ifndef VIRAVI_VERSION
// Must be a string literal, because kUserAgent joins it to its prefix at compile time.
#define VIRAVI_VERSION "dev"
#endif

namespace viravi::client {
namespace {

constexpr auto kConnectLimit = std::chrono::seconds(30);
constexpr auto kTlsHandshakeLimit = std::chrono::seconds(10);
// libcurl's own connect limit covers name lookup, TCP, proxy tunnel and TLS
// in one; ours are finer and checked by the progress callback, so libcurl's
// only stands behind them in case that callback ever stays silent.
constexpr auto kBackstopConnectLimit = kConnectLimit + kTlsHandshakeLimit + std::chrono::seconds(5);
// A long because curl_easy_setopt is variadic and reads numeric options as long.
constexpr long kKeepAliveSeconds = 30;
constexpr const char* kUserAgent = "viravi/" VIRAVI_VERSION;
constexpr const char* kDeadlineExceeded = "context deadline exceeded";

// Other 3xx codes, such as 304, count as ordinary replies.
bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Carriage return and line feed count as blank, so the line that ends a header block trims to
// nothing.
std::string trimmed(std::string_view s) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Header names are case-insensitive, and HTTP/2 delivers them in lower case. The casts matter
// because tolower is undefined for negative char values.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Only the single word matches; a value such as "gzip, br" does not, and finish then hands the
// body on undecoded.
bool isGzip(std::string_view contentEncoding) {
  return contentEncoding.size() == 4 && startsWithIgnoringCase(contentEncoding, "gzip");
}

/// Everything the callbacks of one transfer share.
struct Transfer {
  CURL* handle = nullptr;
  const HopRequest* request = nullptr;
  Clock::time_point started;
  std::set<curl_socket_t> sockets;  ///< open sockets of this transfer
  // When onProgress first noticed a connection, which may be a little after it was made.
  std::optional<Clock::time_point> tcpConnectedAt;
  // Set by onProgress just before it aborts; finish uses it as the failure text.
  std::optional<std::string> abortReason;

  // Belongs to the latest status line, so an interim 1xx value is overwritten by the final
  // reply's.
  long status = 0;
  std::optional<std::string> location;
  std::optional<std::string> contentEncoding;
  // Set by the blank line that ends a reply with status 200 or above. It decides whether a later
  // failure counts as one of the exchange or of reading the body.
  bool finalHeaders = false;
  bool stoppedAtRedirect = false;
  bool outOfMemory = false;
  std::string body;
};

/// Whether libcurl's "timed out" was our deadline rather than its connect
/// backstop. Its timer counts whole milliseconds and may fire a little before
/// the deadline's exact instant, so the instant alone does not tell.
bool deadlineFired(const Transfer& transfer) {
  // The backstop is 30 + 10 + 5 = 45 seconds, so an earlier timeout can only be the deadline.
  // Later, being within one second of the deadline decides: with 120 seconds allowed, a timeout at
  // 45 is the backstop and one at 119.99 is the deadline.
  const auto now = Clock::now();
  return now - transfer.started < kBackstopConnectLimit ||
         now + std::chrono::seconds(1) >= transfer.request->deadline;
}

// libcurl passes one complete header line per call, line ending included and without a terminating
// zero. Returning anything but the length aborts the transfer, and no exception may escape into
// libcurl's C code, hence the catch that leaves only a flag.
extern "C" size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  try {
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      // The number ends at the first non-digit: "HTTP/1.1 302 Found" gives 302. The resets below
      // keep headers of an interim reply from being taken for the final one's.
      transfer.status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
      transfer.location.reset();
      transfer.contentEncoding.reset();
    } else if (startsWithIgnoringCase(line, "location:")) {
      std::string value = trimmed(line.substr(9));
      // The first non-empty Location wins; later ones are ignored.
      if (!transfer.location && !value.empty()) transfer.location = std::move(value);
    } else if (startsWithIgnoringCase(line, "content-encoding:")) {
      if (!transfer.contentEncoding) transfer.contentEncoding = trimmed(line.substr(17));
    } else if (trimmed(line).empty() && transfer.status >= 200) {
      transfer.finalHeaders = true;
      // A redirect status without a Location is not stopped, so its body is read like any other.
      if (transfer.request->stopAtRedirect && isRedirectStatus(transfer.status) &&
          transfer.location) {
        // The redirect's own body is of no use; stop here rather than wait for it.
        transfer.stoppedAtRedirect = true;
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return 0;
  }
  return length;
}

extern "C" size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  try {
    // Collected as sent, possibly still compressed; finish decodes it once the transfer has
    // succeeded.
    transfer.body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return 0;
  }
  return size * count;
}

// The address libcurl actually used, or an empty string when it reports none, in which case
// callers fall back to names from the request. An IPv6 address gets brackets to set it apart from
// the port: ::1 and 8080 give [::1]:8080.
std::string hostAndPort(const Transfer& transfer) {
  char* ip = nullptr;
  long port = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(transfer.handle, CURLINFO_PRIMARY_PORT, &port);
  if (ip == nullptr || *ip == '\0') return {};
  const std::string host = std::strchr(ip, ':') ? "[" + std::string(ip) + "]" : std::string(ip);
  return host + ":" + std::to_string(port);
}

/// Watches the connection phases that libcurl bounds only as a whole: the
/// TCP connect (30 s) and the TLS handshake after it (10 s).
extern "C" int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this repeatedly during the transfer; a nonzero return ends it with
  // CURLE_ABORTED_BY_CALLBACK.
  auto& transfer = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (!transfer.tcpConnectedAt) {
    // getpeername succeeds only on a connected socket. libcurl may try several addresses at once,
    // so one connected socket is enough.
    for (const curl_socket_t socket : transfer.sockets) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        transfer.tcpConnectedAt = now;
        break;
      }
    }
  }
  if (!transfer.tcpConnectedAt) {
    if (now - transfer.started < kConnectLimit) return 0;
    // Prefer the address that was tried; before one is known, for example during a slow name
    // lookup, the request's host and port stand in.
    const std::string where = hostAndPort(transfer);
    transfer.abortReason =
        "dial tcp " +
        (where.empty() ? transfer.request->host + ":" + transfer.request->port : where) +
        ": i/o timeout";
    return 1;
  }
  // Plain HTTP has no handshake to watch, and complete headers prove that one has finished.
  if (!transfer.request->https || transfer.finalHeaders) return 0;
  curl_off_t handshakeDone = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
  // The APPCONNECT time stays 0 until the handshake is done. The ten seconds run from the TCP
  // connect, so with a proxy they also include setting up the tunnel.
  if (handshakeDone > 0 || now - *transfer.tcpConnectedAt < kTlsHandshakeLimit) return 0;
  transfer.abortReason = "net/http: TLS handshake timeout";
  return 1;
}

// Opens the socket just as libcurl asks, but records it so that onProgress can probe it. If
// recording fails, the socket is closed here, since libcurl never learns of it.
extern "C" curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  try {
    transfer.sockets.insert(socket);
  } catch (const std::bad_alloc&) {
    ::close(socket);
    return CURL_SOCKET_BAD;
  }
  return socket;
}

extern "C" int onCloseSocket(void* user, curl_socket_t socket) {
  // Forgotten before it is closed, so the set never holds a number the system may already have
  // given to something else.
  static_cast<Transfer*>(user)->sockets.erase(socket);
  return ::close(socket);
}

/// Sets options one after another and remembers the first one refused.
class OptionSetter {
 public:
  explicit OptionSetter(CURL* handle) : handle_(handle) {}

  // Value is passed on exactly as deduced, so callers must supply the type libcurl expects for the
  // option: 1L rather than 1, or a curl_off_t for the _LARGE options.
  template <typename Value>
  void set(CURLoption option, Value value, const char* name) {
    if (failed_) return;
    if (curl_easy_setopt(handle_, option, value) != CURLE_OK) failed_ = name;
  }

  const char* failure() const { return failed_; }

 private:
  CURL* handle_;
  // Points at the caller's name argument without copying it; the string literals used here outlive
  // the setter.
  const char* failed_ = nullptr;
};

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

/// The OS error of a failed connect or transfer, in lower case as a reason
/// reads best ("connection refused").
std::string osError(CURL* handle) {
  long error = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &error);
  // An empty string means that no OS error was recorded, and callers then use libcurl's own text.
  return error == 0 ? std::string() : lowerFirst(std::strerror(static_cast<int>(error)));
}

/// Why the exchange failed before the reply headers were complete.
std::string exchangeReason(CURLcode code, const Transfer& transfer, const std::string& detail) {
  const HopRequest& request = *transfer.request;
  const bool viaProxy = !request.proxy.empty();
  const std::string proxyPrefix = viaProxy ? "proxyconnect tcp: " : "";
  const std::string targetHostPort = request.host + ":" + request.port;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      // The same code covers both our deadline and the connect backstop; only the second reads as
      // a dial timeout.
      if (deadlineFired(transfer)) return kDeadlineExceeded;
      return "dial tcp " + targetHostPort + ": i/o timeout";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "dial tcp: lookup " + request.host + ": no such host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "proxyconnect tcp: dial tcp: lookup " + request.proxyHost + ": no such host";
    case CURLE_COULDNT_CONNECT: {
      const std::string error = osError(transfer.handle);
      const std::string where = hostAndPort(transfer);
      // Without an OS error there is no address-and-cause text to build, so libcurl's message
      // follows the proxy prefix.
      if (error.empty()) return proxyPrefix + detail;
      const std::string dialed =
          viaProxy ? request.proxyHost + ":" + request.proxyPort : targetHostPort;
      return proxyPrefix + "dial tcp " + (where.empty() ? dialed : where) + ": connect: " + error;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      return "tls: failed to verify certificate: " + detail;
    case CURLE_SSL_CONNECT_ERROR:
      return "tls: handshake failed: " + detail;
    case CURLE_SSL_CACERT_BADFILE:
      return "tls: " + detail;
    case CURLE_GOT_NOTHING:
      return "EOF";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: {
      const std::string error = osError(transfer.handle);
      return error.empty() ? detail : (code == CURLE_RECV_ERROR ? "read: " : "write: ") + error;
    }
    case CURLE_PROXY:
      return "proxyconnect tcp: " + detail;
    default:
      return detail;
  }
}

/// Why reading the body failed once the reply headers were in.
std::string readReason(CURLcode code, const Transfer& transfer, const std::string& detail) {
  // A narrower list than in exchangeReason: the connection already worked, so other codes keep
  // libcurl's wording.
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      if (deadlineFired(transfer)) return kDeadlineExceeded;
      return detail;
    // The connection closed before the announced length had arrived.
    case CURLE_PARTIAL_FILE:
      return "unexpected EOF";
    case CURLE_RECV_ERROR: {
      const std::string error = osError(transfer.handle);
      return error.empty() ? detail : "read: " + error;
    }
    default:
      return detail;
  }
}

/// The request's own header lines, and libcurl defaults that must not be
/// sent switched off; false when memory runs out.
bool buildHeaders(const HopRequest& request, HeaderList& headers, HeaderList& proxyHeaders) {
  // A name with nothing after the colon tells libcurl to leave out a header it would add itself.
  // The && chain stops at the first failed add.
  bool ok = headers.add("Accept:") && headers.add("Accept-Encoding: gzip");
  if (!request.authorization.empty()) {
    ok = ok && headers.add("Authorization: " + request.authorization);
  }
  // Removing Expect keeps libcurl from announcing a larger body and waiting for a 100 reply before
  // sending it.
  if (request.post)
    ok = ok && headers.add("Content-Type: application/json") && headers.add("Expect:");
  return ok && proxyHeaders.add("Proxy-Connection:");
}

/// Configures one transfer; returns the name of the first option libcurl
/// refused, or nullptr.
const char* setOptions(CURL* handle, Transfer& transfer, const HeaderList& headers,
                       const HeaderList& proxyHeaders, char* errorBuffer,
                       std::chrono::milliseconds remaining) {
  // libcurl copies most string options but not the error buffer, the header lists, the POST body
  // or the callback data; those must stay alive as long as the handle uses them.
  const HopRequest& request = *transfer.request;
  OptionSetter options(handle);
  options.set(CURLOPT_ERRORBUFFER, errorBuffer, "ERRORBUFFER");
  options.set(CURLOPT_URL, request.address.c_str(), "URL");
  options.set(CURLOPT_PROTOCOLS_STR, "http,https", "PROTOCOLS_STR");
  // Keeps "/../" and "/./" in the path instead of letting libcurl collapse them.
  options.set(CURLOPT_PATH_AS_IS, 1L, "PATH_AS_IS");
  // Keeps libcurl from using signals, which act on the whole process.
  options.set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  options.set(CURLOPT_FOLLOWLOCATION, 0L, "FOLLOWLOCATION");
  // HTTP/2 is negotiated only during a TLS handshake; plain connections stay with 1.1.
  options.set(CURLOPT_HTTP_VERSION,
              request.https ? long{CURL_HTTP_VERSION_2TLS} : long{CURL_HTTP_VERSION_1_1},
              "HTTP_VERSION");
  options.set(CURLOPT_USERAGENT, kUserAgent, "USERAGENT");
  // Accept-Encoding is our own header and the body arrives as sent: only
  // gzip is undone, by us, and a damaged stream is never let through.
  options.set(CURLOPT_HTTP_CONTENT_DECODING, 0L, "HTTP_CONTENT_DECODING");
  options.set(CURLOPT_HTTPHEADER, headers.get(), "HTTPHEADER");
  options.set(CURLOPT_PROXYHEADER, proxyHeaders.get(), "PROXYHEADER");
  // Keeps our request headers, Authorization among them, out of the CONNECT request that opens a
  // proxy tunnel.
  options.set(CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE}, "HEADEROPT");
  // Otherwise the proxy's answer to CONNECT would reach onHeader and set finalHeaders, and
  // onProgress would stop watching the TLS handshake.
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, "SUPPRESS_CONNECT_HEADERS");
  // An empty proxy and an empty exception list make libcurl take exactly
  // the decision made by our own proxy selection, never the environment's.
  options.set(CURLOPT_PROXY, request.proxy.c_str(), "PROXY");
  options.set(CURLOPT_NOPROXY, "", "NOPROXY");
  // Left unset, an empty file or directory keeps libcurl's default. A given one applies to the
  // server and to an HTTPS proxy alike.
  if (!request.caFile.empty()) {
    options.set(CURLOPT_CAINFO, request.caFile.c_str(), "CAINFO");
    options.set(CURLOPT_PROXY_CAINFO, request.caFile.c_str(), "PROXY_CAINFO");
  }
  if (!request.caDir.empty()) {
    options.set(CURLOPT_CAPATH, request.caDir.c_str(), "CAPATH");
    options.set(CURLOPT_PROXY_CAPATH, request.caDir.c_str(), "PROXY_CAPATH");
  }
  options.set(CURLOPT_TCP_KEEPALIVE, 1L, "TCP_KEEPALIVE");
  options.set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds, "TCP_KEEPIDLE");
  options.set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds, "TCP_KEEPINTVL");
  // Must be above 0, because libcurl takes 0 as no limit; exchange has returned early in that
  // case.
  options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()), "TIMEOUT_MS");
  options.set(CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::chrono::milliseconds(kBackstopConnectLimit).count()),
              "CONNECTTIMEOUT_MS");
  options.set(CURLOPT_OPENSOCKETFUNCTION, onOpenSocket, "OPENSOCKETFUNCTION");
  options.set(CURLOPT_OPENSOCKETDATA, &transfer, "OPENSOCKETDATA");
  options.set(CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket, "CLOSESOCKETFUNCTION");
  options.set(CURLOPT_CLOSESOCKETDATA, &transfer, "CLOSESOCKETDATA");
  // The progress callback runs only when this is 0; without it neither connection phase would be
  // timed.
  options.set(CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");
  options.set(CURLOPT_XFERINFOFUNCTION, onProgress, "XFERINFOFUNCTION");
  options.set(CURLOPT_XFERINFODATA, &transfer, "XFERINFODATA");
  options.set(CURLOPT_HEADERFUNCTION, onHeader, "HEADERFUNCTION");
  options.set(CURLOPT_HEADERDATA, &transfer, "HEADERDATA");
  options.set(CURLOPT_WRITEFUNCTION, onBody, "WRITEFUNCTION");
  options.set(CURLOPT_WRITEDATA, &transfer, "WRITEDATA");
  if (request.post) {
    options.set(CURLOPT_POST, 1L, "POST");
    // An explicit size lets the body contain zero bytes, as libcurl would otherwise measure it
    // with strlen.
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()),
                "POSTFIELDSIZE_LARGE");
    options.set(CURLOPT_POSTFIELDS, request.body.data(), "POSTFIELDS");
  } else {
    options.set(CURLOPT_HTTPGET, 1L, "HTTPGET");
  }
  return options.failure();
}

/// The reply of a finished transfer: the decoded body, or why it failed and
/// whether that was before or after the reply headers.
HopReply finish(CURLcode code, Transfer& transfer, const char* errorBuffer) {
  HopReply reply;
  reply.status = transfer.status;
  reply.location = std::move(transfer.location);
  reply.headersArrived = transfer.finalHeaders;
  // Comes before the look at code, because stopping in onHeader makes libcurl report a write error
  // although the redirect is a good result.
  if (transfer.stoppedAtRedirect) return reply;
  if (code == CURLE_OK) {
    if (!transfer.contentEncoding || !isGzip(*transfer.contentEncoding)) {
      reply.body = std::move(transfer.body);
      return reply;
    }
    GunzipResult decoded = gunzip(transfer.body);
    if (decoded.error) {
      // headersArrived stays true here, so the caller can tell a damaged body from a failed
      // exchange.
      reply.failure = std::move(decoded.error);
    } else {
      reply.body = std::move(decoded.data);
    }
    return reply;
  }
  // libcurl does not fill the buffer for every error; the generic text for the code covers the
  // rest.
  const std::string detail =
      errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
  // Checked first, since a callback that ran out of memory shows up in code only as a write error.
  if (transfer.outOfMemory) {
    reply.failure = "out of memory";
  } else if (code == CURLE_ABORTED_BY_CALLBACK && transfer.abortReason) {
    reply.failure = *transfer.abortReason;
  } else if (transfer.finalHeaders) {
    reply.failure = readReason(code, transfer, detail);
  } else {
    reply.failure = exchangeReason(code, transfer, detail);
  }
  return reply;
}

}  // namespace

struct HttpSession::State {
  CurlGlobal global;
};

HttpSession::HttpSession() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State type.
HttpSession::~HttpSession() = default;

std::optional<std::string> HttpSession::setupFailure() const {
  if (!state_->global.ok()) return "libcurl could not be initialised";
  return std::nullopt;
}

HopReply HttpSession::exchange(const HopRequest& request) {
  HopReply reply;
  // The cast drops fractions, so 0.7 ms left becomes 0 and counts as expired.
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::now());
  if (remaining.count() <= 0) {
    reply.failure = kDeadlineExceeded;
    return reply;
  }
  HeaderList headers;
  HeaderList proxyHeaders;
  if (!buildHeaders(request, headers, proxyHeaders)) {
    reply.failure = "out of memory";
    return reply;
  }
  // Everything the handle points to is declared before it, so it outlives
  // the handle: the handle's sockets report their closing to the transfer.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.request = &request;
  transfer.started = Clock::now();
  // A new handle for each exchange means that no connection or option carries over from an earlier
  // one.
  const EasyHandle handle(curl_easy_init());
  if (!handle) {
    reply.failure = "libcurl could not create a transfer handle";
    return reply;
  }
  transfer.handle = handle.get();
  if (const char* refused =
          setOptions(handle.get(), transfer, headers, proxyHeaders, errorBuffer, remaining)) {
    reply.failure = std::string("libcurl refused the option CURLOPT_") + refused;
    return reply;
  }
  const CURLcode code = curl_easy_perform(handle.get());
  return finish(code, transfer, errorBuffer);
}

}  // namespace viravi::client
