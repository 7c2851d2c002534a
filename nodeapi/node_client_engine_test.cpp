#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "http/curl_hop.h"
#include "nodeapi/node_client.h"

namespace viravi::nodeapi {
namespace {

/// A socket descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Fd bindOnLoopback() {
  Fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot bind on loopback";
  }
  return socket;
}

Fd listenOnLoopback() {
  Fd socket = bindOnLoopback();
  if (::listen(socket.get(), 4) != 0) ADD_FAILURE() << "cannot listen on loopback";
  return socket;
}

int portOf(const Fd& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

bool waitReadable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, milliseconds) == 1;
}

/// A node on loopback that takes one connection, reads the request head,
/// writes `reply` (possibly only part of a reply) and then keeps the
/// connection open without a word until the client goes away.
class StallingNode {
 public:
  explicit StallingNode(std::string reply)
      : listener_(listenOnLoopback()),
        thread_([this, reply = std::move(reply)] { serve(reply); }) {}
  ~StallingNode() {
    stop_ = true;
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(portOf(listener_)); }

 private:
  void serve(const std::string& reply) {
    if (!waitReadable(listener_.get(), 5000)) return;
    const Fd connection(::accept(listener_.get(), nullptr, nullptr));
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && waitReadable(connection.get(), 5000)) {
      const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    if (!reply.empty()) ::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    while (!stop_) {
      if (waitReadable(connection.get(), 50) &&
          ::recv(connection.get(), buffer, sizeof buffer, 0) <= 0) {
        return;
      }
    }
  }

  Fd listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

constexpr CallLimits kShortLimits{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};

/// A POST of group/join or a GET of status over the engine, with `limits`.
ApiResult callWith(bool post, const std::string& node, const CallLimits& limits = kShortLimits) {
  http::CurlHop hop;
  const NodeClient client(node, hop, http::processEnvironment());
  if (post) return client.post("group/join", Payload{{"group_id", std::string("G1")}}, limits);
  return client.get("status", {}, limits);
}

TEST(NodeClientDeadline, FailsAtTheStepItInterrupts) {
  const std::string headersOnly = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial";
  // A head that starts and then stalls has no limit of its own: the deadline
  // ends it at the exchange step, as if nothing had come.
  const std::string headUnfinished = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n";
  const struct {
    const char* name;
    bool post;
    std::string reply;
    std::string expectedAfterAddress;  ///< "" when the message does not name the address
    std::string expected;
  } cases[] = {
      {"GET, no headers", false, "", "/api/v1/status\": context deadline exceeded",
       "连接失败: Get \""},
      {"POST, no headers", true, "", "/api/v1/group/join\": context deadline exceeded",
       "请求失败: Post \""},
      {"GET, head unfinished", false, headUnfinished, "/api/v1/status\": context deadline exceeded",
       "连接失败: Get \""},
      {"POST, head unfinished", true, headUnfinished,
       "/api/v1/group/join\": context deadline exceeded", "请求失败: Post \""},
      {"GET, body unfinished", false, headersOnly, "", "读取响应失败: context deadline exceeded"},
      {"POST, body unfinished", true, headersOnly, "", "读取响应失败: context deadline exceeded"},
  };
  for (const auto& c : cases) {
    const StallingNode node(c.reply);
    const ApiResult result = callWith(c.post, node.url());
    const std::string expected = c.expectedAfterAddress.empty()
                                     ? c.expected
                                     : c.expected + node.url() + c.expectedAfterAddress;
    EXPECT_EQ(result.error.value_or("<none>"), expected) << c.name;
    EXPECT_TRUE(result.body.empty()) << c.name;
  }
}

std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// A reply is read whole or not at all: a length that does not say where
// the body ends, or a body beyond the limit however it is framed or
// encoded, fails the read instead of passing a cut or endless body along.
TEST(NodeClientReplyBody, LengthsAndSizesThatFailTheRead) {
  // {"a":"xxx…"}, 108 bytes, as one gzip member of 31 bytes.
  const std::string gzipped =
      fromHex("1f8b0800000000000203ab564a54b252aaa00350aa05004306b56c6c000000");
  const std::string full = "{\"a\":\"" + std::string(100, 'x') + "\"}";
  const auto withLength = [](std::string_view length, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::string(length) + "\r\n\r\n" +
           std::string(body);
  };
  const std::string gzipHead =
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 31\r\n\r\n";
  const std::string tooLarge = "读取响应失败: reply body too large: more than 108 bytes";
  const struct {
    const char* name;
    std::string reply;
    std::string expected;  ///< the error, or "" for a body of `full`
    std::size_t limit = 108;
  } cases[] = {
      {"at the limit", withLength("108", full), ""},
      {"at the limit, decoded from gzip", gzipHead + gzipped, ""},
      {"same length twice",
       "HTTP/1.1 200 OK\r\nContent-Length: 108\r\nContent-length: 108\r\n\r\n" + full, ""},
      {"length beyond the limit", withLength("109", full + " "), tooLarge},
      {"chunked beyond the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6d\r\n" + full + " \r\n0\r\n\r\n",
       tooLarge},
      {"gzip decoding beyond the limit", gzipHead + gzipped,
       "读取响应失败: reply body too large: more than 107 bytes", 107},
      {"exponent", withLength("1e3", "{}"), "读取响应失败: bad Content-Length \"1e3\""},
      {"hexadecimal", withLength("0x10", "{}"), "读取响应失败: bad Content-Length \"0x10\""},
      // libcurl refuses these itself, before their header reaches us.
      {"sign", withLength("+2", "{}"), "读取响应失败: bad Content-Length"},
      {"negative", withLength("-1", "{}"), "读取响应失败: bad Content-Length"},
      {"no digits", withLength("", "{}"), "读取响应失败: bad Content-Length"},
      {"list", withLength("2, 2", "{}"), "读取响应失败: bad Content-Length \"2, 2\""},
      {"2^63", withLength("9223372036854775808", "{}"),
       "读取响应失败: bad Content-Length \"9223372036854775808\""},
      {"2^64 - 1", withLength("18446744073709551615", "{}"),
       "读取响应失败: bad Content-Length \"18446744073709551615\""},
      {"10^23", withLength("100000000000000000000000", "{}"),
       "读取响应失败: bad Content-Length \"100000000000000000000000\""},
      {"2^63 - 1", withLength("9223372036854775807", "{}"), tooLarge},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x",
       "读取响应失败: conflicting Content-Length headers: \"2\" and \"3\""},
  };
  for (const auto& c : cases) {
    for (const bool post : {false, true}) {
      const StallingNode node(c.reply);
      const CallLimits limits{std::chrono::seconds(10), std::chrono::seconds(10), c.limit};
      const ApiResult result = callWith(post, node.url(), limits);
      EXPECT_EQ(result.error.value_or(""), c.expected) << c.name << (post ? ", POST" : ", GET");
      EXPECT_EQ(result.body, c.expected.empty() ? full : "") << c.name;
    }
  }
}

TEST(NodeClientCause, AddressIsQuotedWithItsPasswordHidden) {
  // Bound but never listening: connections are refused, and no other test
  // running meanwhile can take the port.
  const Fd refusing = bindOnLoopback();
  const std::string port = std::to_string(portOf(refusing));
  const std::string refused = ": dial tcp 127.0.0.1:" + port + ": connect: connection refused";
  const struct {
    const char* name;
    bool post;
    std::string node;
    std::string expected;
  } cases[] = {
      {"password hidden, user kept", false, "http://alice:secret@127.0.0.1:" + port,
       "连接失败: Get \"http://alice:***@127.0.0.1:" + port + "/api/v1/status\"" + refused},
      {"post names its operation", true, "alice:secret@127.0.0.1:" + port,
       "请求失败: Post \"http://alice:***@127.0.0.1:" + port + "/api/v1/group/join\"" + refused},
      {"quote escapes, keeps printable non-ASCII", false,
       "http://127.0.0.1:" + port + "/\xc3\xa9\xff\"\\",
       "连接失败: Get \"http://127.0.0.1:" + port + "/\xc3\xa9\\xff\\\"\\\\/api/v1/status\"" +
           refused},
      {"unparsable address, get", false, "http://bob:pw@127.0.0.1:" + port + "/\n",
       "连接失败: parse \"http://bob:***@127.0.0.1:" + port +
           "/\\n/api/v1/status\": net/url: invalid control character in URL"},
      {"unparsable address, post", true, "127.0.0.1:x",
       "创建请求失败: parse \"http://127.0.0.1:x/api/v1/group/join\": invalid port \":x\" after "
       "host"},
      {"port out of range", true, "127.0.0.1:65536",
       "请求失败: Post \"http://127.0.0.1:65536/api/v1/group/join\": dial tcp: address 65536: "
       "invalid port"},
      {"no host, get", false, "",
       "连接失败: Get \"http:///api/v1/status\": http: no Host in request URL"},
      {"no host, post", true, "",
       "请求失败: Post \"http:///api/v1/group/join\": http: no Host in request URL"},
  };
  for (const auto& c : cases) {
    const ApiResult result = callWith(c.post, c.node);
    EXPECT_EQ(result.error.value_or("<none>"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace viravi::nodeapi
