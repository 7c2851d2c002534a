// The state one libcurl transfer shares with its callbacks, and the
// callbacks themselves: reading the reply head and body, tracking sockets,
// and bounding the TCP connect and the TLS handshake, which libcurl only
// bounds together. Internal to the libcurl hop.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "http/curl_loader.h"
#include "http/gzip_body.h"
#include "http/hop.h"

namespace viravi::http {

inline constexpr auto kConnectLimit = std::chrono::seconds(30);
inline constexpr auto kTlsHandshakeLimit = std::chrono::seconds(10);
// libcurl's own connect limit covers name lookup, TCP, proxy tunnel and TLS
// in one; ours are finer and checked by the progress callback, so libcurl's
// only stands behind them in case that callback ever stays silent.
inline constexpr auto kBackstopConnectLimit =
    kConnectLimit + kTlsHandshakeLimit + std::chrono::seconds(5);
inline constexpr const char* kDeadlineExceeded = "context deadline exceeded";

/// Everything the callbacks of one transfer share.
struct Transfer {
  const CurlApi* curl = nullptr;  ///< the engine the transfer runs on
  CURL* handle = nullptr;
  const HopRequest* request = nullptr;
  Clock::time_point started;
  std::set<curl_socket_t> sockets;  ///< open sockets of this transfer
  std::optional<Clock::time_point> tcpConnectedAt;
  std::optional<std::string> abortReason;  ///< set when a callback stopped the transfer

  long status = 0;
  std::optional<std::string> location;
  std::optional<std::string> contentEncoding;
  std::optional<std::string> contentLength;
  std::optional<std::string> otherContentLength;  ///< a second Content-Length that differs
  bool finalHeaders = false;
  bool stoppedAtRedirect = false;
  bool outOfMemory = false;
  std::optional<GzipDecoder> gzip;  ///< decodes the body as it comes, when it is gzip
  std::size_t received = 0;         ///< bytes of body as sent
  std::string body;                 ///< decoded
};

// Each callback gets the Transfer as its `user` pointer.

/// CURLOPT_HEADERFUNCTION: status, Location, Content-Encoding and
/// Content-Length of the reply. At the end of the head it refuses a reply
/// whose length is malformed, ambiguous or beyond the body limit, and stops
/// at a followed redirect, whose body nobody reads.
size_t onHeader(char* data, size_t size, size_t count, void* user);

/// CURLOPT_WRITEFUNCTION: adds to the body, decoding gzip as it comes, and
/// stops the transfer past the deadline or the body limit.
size_t onBody(char* data, size_t size, size_t count, void* user);

/// CURLOPT_XFERINFOFUNCTION: aborts a TCP connect past 30 s and a TLS
/// handshake past 10 s, leaving the reason in the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

/// CURLOPT_OPENSOCKETFUNCTION / CURLOPT_CLOSESOCKETFUNCTION: keep the
/// transfer's socket set, which tells when TCP is connected.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address);
int onCloseSocket(void* user, curl_socket_t socket);

/// Whether libcurl's "timed out" was our deadline rather than its connect backstop.
bool deadlineFired(const Transfer& transfer);

/// "ip:port" of the address libcurl connected to (or last tried), or empty.
std::string peerAddress(const Transfer& transfer);

/// Whether a Content-Encoding value names gzip, in any letter case.
bool isGzip(std::string_view contentEncoding);

}  // namespace viravi::http
