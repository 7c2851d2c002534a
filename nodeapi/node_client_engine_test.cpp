#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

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

/// A POST of group/join or a GET of status.
ApiResult callWith(bool post, const std::string& node) {
  if (post)
    return apiPost(node, "group/join", Payload{{"group_id", std::string("G1")}}, kShortLimits);
  return apiGet(node, "status", {}, kShortLimits);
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
