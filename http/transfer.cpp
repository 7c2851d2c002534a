#include "http/transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "http/body_limit.h"
#include "text/quote.h"

namespace viravi::http {
namespace {

std::string trimmed(std::string_view s) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

/// A Content-Length value as a number: plain decimal digits that fit in 63
/// bits, nothing else (no sign, no exponent, no hexadecimal, no list).
std::optional<std::uint64_t> parseContentLength(std::string_view value) {
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return length;
}

/// Why the body of a reply cannot be read as the head describes it, if it
/// cannot. A length that does not parse or that differs from a second one
/// leaves the end of the body to guesswork (RFC 9112, section 6.3): libcurl
/// would read "1e3" as 1 and an overflowing length as none at all, and pass
/// off a cut body as whole.
std::optional<std::string> framingFault(const Transfer& transfer) {
  if (!transfer.contentLength) return std::nullopt;
  if (transfer.otherContentLength) {
    return "conflicting Content-Length headers: \"" + *transfer.contentLength + "\" and \"" +
           *transfer.otherContentLength + "\"";
  }
  const auto length = parseContentLength(*transfer.contentLength);
  if (!length) return "bad Content-Length " + text::quote(*transfer.contentLength);
  if (*length > transfer.request->maxBody) return bodyTooLarge(transfer.request->maxBody);
  return std::nullopt;
}

/// Gets the body ready once the head has ended: a gzip decoder when it is
/// gzip, and room for the length the head announces, if it does announce
/// the length of the body as it will be held.
void prepareBody(Transfer& transfer) {
  const std::size_t limit = transfer.request->maxBody;
  const bool gzip = transfer.contentEncoding && isGzip(*transfer.contentEncoding);
  if (gzip) transfer.gzip.emplace(limit);
  // framingFault has refused a length above the limit, so it fits a size_t.
  transfer.body.reserve(transfer.contentLength && !gzip
                            ? static_cast<std::size_t>(*parseContentLength(*transfer.contentLength))
                            : firstRoom(limit));
}

}  // namespace

bool isGzip(std::string_view contentEncoding) {
  return contentEncoding.size() == 4 && startsWithIgnoringCase(contentEncoding, "gzip");
}

/// Whether libcurl's "timed out" was our deadline rather than its connect
/// backstop. Its timer counts whole milliseconds and may fire a little before
/// the deadline's exact instant, so the instant alone does not tell.
bool deadlineFired(const Transfer& transfer) {
  const auto now = Clock::now();
  return now - transfer.started < kBackstopConnectLimit ||
         now + std::chrono::seconds(1) >= transfer.request->deadline;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  // Trailer fields after a chunked body change nothing about the reply.
  if (transfer.finalHeaders) return length;
  try {
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      transfer.status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
      transfer.location.reset();
      transfer.contentEncoding.reset();
      transfer.contentLength.reset();
      transfer.otherContentLength.reset();
      transfer.transferEncoded = false;
    } else if (startsWithIgnoringCase(line, "transfer-encoding:")) {
      transfer.transferEncoded = true;
    } else if (startsWithIgnoringCase(line, "content-length:")) {
      std::string value = trimmed(line.substr(15));
      if (!transfer.contentLength) {
        transfer.contentLength = std::move(value);
      } else if (*transfer.contentLength != value && !transfer.otherContentLength) {
        transfer.otherContentLength = std::move(value);
      }
    } else if (startsWithIgnoringCase(line, "location:")) {
      std::string value = trimmed(line.substr(9));
      if (!transfer.location && !value.empty()) transfer.location = std::move(value);
    } else if (startsWithIgnoringCase(line, "content-encoding:")) {
      if (!transfer.contentEncoding) transfer.contentEncoding = trimmed(line.substr(17));
    } else if (trimmed(line).empty() && transfer.status >= 200) {
      transfer.finalHeaders = true;
      if (auto refusal = framingFault(transfer)) {
        transfer.abortReason = std::move(refusal);
        return 0;
      }
      if (isRedirectStatus(transfer.status) && transfer.location) {
        // The redirect's own body is of no use; stop here rather than wait for it.
        transfer.stoppedAtRedirect = true;
        return 0;
      }
      prepareBody(transfer);
    }
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return 0;
  }
  return length;
}

namespace {

/// The announced length of the reply body, when it is a plain number.
std::optional<std::uint64_t> announcedLength(const Transfer& transfer) {
  if (!transfer.contentLength || transfer.transferEncoded) return std::nullopt;
  return parseContentLength(*transfer.contentLength);
}

bool hasNoBody(long status) {
  return status == 204 || status == 304;
}

}  // namespace

bool replyComplete(const Transfer& transfer) {
  if (!transfer.finalHeaders) return false;
  if (hasNoBody(transfer.status)) return true;
  const auto length = announcedLength(transfer);
  return length && transfer.received == *length;
}

bool replyLengthBroken(const Transfer& transfer) {
  if (!transfer.finalHeaders || hasNoBody(transfer.status)) return false;
  const auto length = announcedLength(transfer);
  return length && transfer.received != *length;
}

/// Records why libcurl wanted to send the request again: the error text it
/// left from the first attempt, or, when it left none, the one case in which
/// it starts over without an error of its own on a connection used once.
void noteResend(Transfer& transfer) {
  if (transfer.resendRefused) return;
  const bool said = transfer.errorBuffer != nullptr && transfer.errorBuffer[0] != '\0';
  transfer.resendRefused = said ? std::string(transfer.errorBuffer) : kStreamRefused;
}

int onRequestStart(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (++transfer.requestsStarted == 1) return CURL_PREREQFUNC_OK;
  try {
    noteResend(transfer);
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
  }
  return CURL_PREREQFUNC_ABORT;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view piece(data, size * count);
  const std::size_t limit = transfer.request->maxBody;
  // libcurl checks its own timer between writes only; a gzip piece may take
  // a while to inflate, so the deadline is checked here too.
  if (Clock::now() >= transfer.request->deadline) {
    transfer.abortReason = kDeadlineExceeded;
    return 0;
  }
  try {
    std::optional<std::string> refusal;
    transfer.received += piece.size();
    if (transfer.gzip) {
      // A gzip body that never ends is refused by its length as sent, even
      // when it decodes to nothing.
      refusal = transfer.received > limit ? bodyTooLarge(limit)
                                          : transfer.gzip->feed(piece, transfer.body);
    } else if (!appendWithin(transfer.body, piece, limit)) {
      refusal = bodyTooLarge(limit);
    }
    if (refusal) {
      transfer.abortReason = std::move(refusal);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return 0;
  }
  return piece.size();
}

std::string peerAddress(const Transfer& transfer) {
  char* ip = nullptr;
  long port = 0;
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_PRIMARY_IP, &ip);
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_PRIMARY_PORT, &port);
  if (ip == nullptr || *ip == '\0') return {};
  const std::string host = std::strchr(ip, ':') ? "[" + std::string(ip) + "]" : std::string(ip);
  return host + ":" + std::to_string(port);
}

/// Watches the connection phases that libcurl bounds only as a whole: the
/// TCP connect (30 s) and the TLS handshake after it (10 s).
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (!transfer.tcpConnectedAt) {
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
    const std::string where = peerAddress(transfer);
    transfer.abortReason =
        "dial tcp " +
        (where.empty() ? transfer.request->host + ":" + transfer.request->port : where) +
        ": i/o timeout";
    return 1;
  }
  if (!transfer.request->https || transfer.finalHeaders) return 0;
  curl_off_t handshakeDone = 0;
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
  if (handshakeDone > 0 || now - *transfer.tcpConnectedAt < kTlsHandshakeLimit) return 0;
  transfer.abortReason = "net/http: TLS handshake timeout";
  return 1;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.requestsStarted > 0) {
    try {
      noteResend(transfer);
    } catch (const std::bad_alloc&) {
      transfer.outOfMemory = true;
    }
    return CURL_SOCKET_BAD;
  }
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  // libcurl only learns that no socket came and says it could not connect;
  // the reason keeps why, which is this process's or this machine's limits.
  if (socket == CURL_SOCKET_BAD) {
    transfer.socketError = errno;
    return socket;
  }
  try {
    transfer.sockets.insert(socket);
  } catch (const std::bad_alloc&) {
    ::close(socket);
    transfer.socketError = ENOMEM;
    return CURL_SOCKET_BAD;
  }
  return socket;
}

int onCloseSocket(void* user, curl_socket_t socket) {
  static_cast<Transfer*>(user)->sockets.erase(socket);
  return ::close(socket);
}

}  // namespace viravi::http
