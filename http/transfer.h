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
// libcurl sends a request again on its own after an HTTP/2 stream was
// refused (REFUSED_STREAM, or not taken up before a GOAWAY): it takes the
// refusal as a promise that nothing was processed. Proxies give that promise
// for nodes that did process the request and then went away, so a request is
// never sent twice and this is the reason the call fails with instead.
inline constexpr const char* kStreamRefused =
    "stream refused by the server or proxy (HTTP/2 REFUSED_STREAM)";

/// Everything the callbacks of one transfer share.
struct Transfer {
  const CurlApi* curl = nullptr;  ///< the engine the transfer runs on
  CURL* handle = nullptr;
  const HopRequest* request = nullptr;
  const char* errorBuffer = nullptr;  ///< libcurl's CURLOPT_ERRORBUFFER of this transfer
  Clock::time_point started;
  std::set<curl_socket_t> sockets;  ///< open sockets of this transfer
  std::optional<Clock::time_point> tcpConnectedAt;
  std::optional<std::string> abortReason;  ///< set when a callback stopped the transfer
  int socketError = 0;      ///< errno of the last socket(2) that failed (EMFILE, ENOMEM, ...)
  int requestsStarted = 0;  ///< requests libcurl was about to send
  /// Why libcurl wanted to send the request once more, when it was stopped
  /// from doing so.
  std::optional<std::string> resendRefused;

  long status = 0;
  std::optional<std::string> location;
  std::optional<std::string> contentEncoding;
  std::optional<std::string> contentLength;
  std::optional<std::string> otherContentLength;  ///< a second Content-Length that differs
  bool transferEncoded = false;  ///< a Transfer-Encoding frames the body, not the length
  bool finalHeaders = false;
  bool stoppedAtRedirect = false;
  bool outOfMemory = false;
  std::optional<GzipDecoder> gzip;  ///< decodes the body as it comes, when it is gzip
  std::size_t received = 0;         ///< bytes of body as sent, before decoding
  std::string body;                 ///< decoded
};

/// Whether the whole reply has arrived by what the reply itself says: its
/// final head, and a body of the length it announced (or none, for the
/// statuses that have none). A reply whose end only the end of the stream or
/// of the connection marks cannot tell, and gives false.
bool replyComplete(const Transfer& transfer);

/// Whether a reply that announced its length came with a different number
/// of body bytes.
bool replyLengthBroken(const Transfer& transfer);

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

/// CURLOPT_PREREQFUNCTION: lets the first request go and refuses any
/// other, whatever made libcurl want to send it again.
int onRequestStart(void* user, char*, char*, int, int);

/// CURLOPT_OPENSOCKETFUNCTION / CURLOPT_CLOSESOCKETFUNCTION: keep the
/// transfer's socket set, which tells when TCP is connected. Once the
/// request has gone out, no new connection is opened: it could only carry
/// the same request again.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address);
int onCloseSocket(void* user, curl_socket_t socket);

/// Whether libcurl's "timed out" was our deadline rather than its connect backstop.
bool deadlineFired(const Transfer& transfer);

/// "ip:port" of the address libcurl connected to (or last tried), or empty.
std::string peerAddress(const Transfer& transfer);

/// Whether a Content-Encoding value names gzip, in any letter case.
bool isGzip(std::string_view contentEncoding);

}  // namespace viravi::http
