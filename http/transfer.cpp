#include "http/transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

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
  try {
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      transfer.status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
      transfer.location.reset();
      transfer.contentEncoding.reset();
      transfer.contentLength.reset();
    } else if (startsWithIgnoringCase(line, "content-length:")) {
      // Two different lengths leave the end of the body open to whichever
      // reading an intermediary chose; refuse the reply instead of guessing.
      std::string value = trimmed(line.substr(15));
      if (transfer.contentLength && *transfer.contentLength != value) {
        transfer.abortReason = "conflicting Content-Length headers: \"" + *transfer.contentLength +
                               "\" and \"" + value + "\"";
        return 0;
      }
      transfer.contentLength = std::move(value);
    } else if (startsWithIgnoringCase(line, "location:")) {
      std::string value = trimmed(line.substr(9));
      if (!transfer.location && !value.empty()) transfer.location = std::move(value);
    } else if (startsWithIgnoringCase(line, "content-encoding:")) {
      if (!transfer.contentEncoding) transfer.contentEncoding = trimmed(line.substr(17));
    } else if (trimmed(line).empty() && transfer.status >= 200) {
      transfer.finalHeaders = true;
      if (isRedirectStatus(transfer.status) && transfer.location) {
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

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  try {
    transfer.body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    transfer.outOfMemory = true;
    return 0;
  }
  return size * count;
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

int onCloseSocket(void* user, curl_socket_t socket) {
  static_cast<Transfer*>(user)->sockets.erase(socket);
  return ::close(socket);
}

}  // namespace viravi::http
