#include "http/transfer_failure.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace viravi::http {
namespace {

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

/// The OS error of a connect that failed, in lower case as a reason reads
/// best ("connection refused"). libcurl keeps the last OS error of the whole
/// transfer: after a refused first address and a connected second one, it
/// still holds the refusal. So it is read only when no connection was made,
/// and is empty otherwise.
std::string connectError(const Transfer& transfer) {
  curl_off_t connected = 0;
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected > 0) return {};
  long error = 0;
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_OS_ERRNO, &error);
  return error == 0 ? std::string() : lowerFirst(std::strerror(static_cast<int>(error)));
}

/// Whether the proxy, not the node, is the party that failed: TLS with an
/// https proxy where no tunnel to the node stood yet (or none was needed, for
/// an http address), and anything else before the proxy opened the tunnel of
/// an https address, its refusal included. Through a standing tunnel the
/// failure is the node's; an http address through a proxy has no tunnel to
/// tell by, and only its proxy's TLS is told apart.
bool proxysFailure(const Transfer& transfer, bool tlsFailure) {
  const HopRequest& request = *transfer.request;
  if (request.proxy.empty()) return false;
  if (!request.https) return tlsFailure && request.proxyTls;
  long tunnelStatus = 0;
  transfer.curl->easyGetinfo(transfer.handle, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
  const bool tunnelStands = tunnelStatus >= 200 && tunnelStatus < 300;
  return !tunnelStands && (request.proxyTls || !tlsFailure);
}

/// The reason of a failed read or write: the socket's own error when that
/// is what failed ("read: connection reset by peer"), else libcurl's text
/// (a TLS alert, a stream the server reset, a proxy's refused tunnel).
std::string transferError(const std::string& detail, bool reading) {
  static constexpr std::string_view kRecvFailure = "Recv failure: ";
  static constexpr std::string_view kSendFailure = "Send failure: ";
  const std::string_view socketPrefix = reading ? kRecvFailure : kSendFailure;
  if (detail.starts_with(socketPrefix)) {
    return (reading ? "read: " : "write: ") + lowerFirst(detail.substr(socketPrefix.size()));
  }
  // An alert the server sent once the handshake seemed done, as TLS 1.3
  // servers do when they demand a client certificate: "OpenSSL SSL_read:
  // ...:tlsv13 alert certificate required, errno 0".
  static constexpr std::string_view kAlert = " alert ";
  const std::size_t alert = detail.find(kAlert);
  if (detail.starts_with("OpenSSL SSL_") && alert != std::string::npos) {
    std::string what = detail.substr(alert + kAlert.size());
    what.erase(std::min(what.size(), what.find(", errno ")));
    return "remote error: tls: " + what;
  }
  return detail;
}

/// libcurl 8 names the kind of address a certificate did not match ("target
/// ipv4 address '127.0.0.1'", "target hostname 'localhost'") where earlier
/// releases said "target host name" for every kind; the reason keeps the
/// earlier wording, which scripts and tests already match.
std::string certificateMismatchDetail(std::string detail) {
  for (const char* kind : {"target hostname '", "target ipv4 address '", "target ipv6 address '"}) {
    const std::size_t at = detail.find(kind);
    if (at != std::string::npos) {
      detail.replace(at, std::strlen(kind), "target host name '");
      break;
    }
  }
  return detail;
}

}  // namespace

std::string exchangeReason(CURLcode code, const Transfer& transfer, const std::string& detail) {
  const HopRequest& request = *transfer.request;
  const bool viaProxy = !request.proxy.empty();
  const std::string proxyPrefix = viaProxy ? "proxyconnect tcp: " : "";
  const std::string targetHostPort = request.host + ":" + request.port;
  const auto tls = [&](const std::string& reason) {
    return (proxysFailure(transfer, true) ? proxyPrefix : "") + reason;
  };
  const auto onTheWay = [&](const std::string& reason) {
    return (proxysFailure(transfer, false) ? proxyPrefix : "") + reason;
  };
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      if (deadlineFired(transfer)) return kDeadlineExceeded;
      return "dial tcp " + targetHostPort + ": i/o timeout";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "dial tcp: lookup " + request.host + ": no such host";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "proxyconnect tcp: dial tcp: lookup " + request.proxyHost + ": no such host";
    case CURLE_COULDNT_CONNECT: {
      std::string error = connectError(transfer);
      const char* call = "connect";
      if (error.empty() && transfer.socketError != 0) {
        error = lowerFirst(std::strerror(transfer.socketError));
        call = "socket";
      }
      const std::string where = peerAddress(transfer);
      if (error.empty()) return proxyPrefix + detail;
      const std::string dialed =
          viaProxy ? request.proxyHost + ":" + request.proxyPort : targetHostPort;
      return proxyPrefix + "dial tcp " + (where.empty() ? dialed : where) + ": " + call + ": " +
             error;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      return tls("tls: failed to verify certificate: " + certificateMismatchDetail(detail));
    case CURLE_SSL_CONNECT_ERROR:
      return tls("tls: handshake failed: " + detail);
    case CURLE_SSL_CACERT_BADFILE:
      return tls("tls: " + detail);
    case CURLE_GOT_NOTHING:
      return onTheWay("EOF");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return onTheWay(transferError(detail, code == CURLE_RECV_ERROR));
    case CURLE_PROXY:
      return "proxyconnect tcp: " + detail;
    default:
      return onTheWay(detail);
  }
}

std::string readReason(CURLcode code, const Transfer& transfer, const std::string& detail) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      if (deadlineFired(transfer)) return kDeadlineExceeded;
      return detail;
    case CURLE_PARTIAL_FILE:
      return "unexpected EOF";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return transferError(detail, code == CURLE_RECV_ERROR);
    default:
      return detail;
  }
}

}  // namespace viravi::http
