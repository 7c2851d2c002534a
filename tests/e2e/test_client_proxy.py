"""Proxies chosen by the node client from HTTP_PROXY, HTTPS_PROXY and
NO_PROXY: a recording forward proxy on loopback sees what goes through it.
Host names such as node.invalid need not resolve, since the proxy sends every
request to loopback; the ones that go direct must fail to resolve on every
machine, which the .invalid top-level domain promises (RFC 6761)."""

import base64
import unittest

from client_support import HAVE_OPENSSL, ForwardProxy, RefusingPort, TestPki
from harness import Reply, ScriptedNode, run


def request_lines(proxy):
    return [head.split(b"\r\n", 1)[0].decode() for head in proxy.heads]


class PlainHttp(unittest.TestCase):
    def test_proxy_gets_the_absolute_address(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node, ForwardProxy() as proxy:
            for variable, value in [("HTTP_PROXY", f"127.0.0.1:{proxy.port}"),
                                    ("http_proxy", proxy.url)]:
                with self.subTest(variable):
                    proxy.heads.clear()
                    node.requests.clear()
                    result = run("-n", f"http://node.invalid:{node.port}", "group", "join", "G1",
                                 env={variable: value})
                    self.assertEqual(result.status, 0, result.err)
                    self.assertEqual(request_lines(proxy), [
                        f"POST http://node.invalid:{node.port}/api/v1/group/join HTTP/1.1"])
                    head = proxy.heads[0].decode().lower()
                    self.assertNotIn("proxy-connection", head)
                    self.assertNotIn("\naccept:", head)
                    [request] = node.requests
                    self.assertEqual(request.headers["host"], f"node.invalid:{node.port}")
                    self.assertEqual(request.body, b'{"group_id":"G1"}')

    def test_proxy_credentials_go_to_the_proxy(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node, ForwardProxy() as proxy:
            run("-n", f"http://node.invalid:{node.port}", "status",
                env={"HTTP_PROXY": f"http://pu:pp@127.0.0.1:{proxy.port}"})
        expected = "proxy-authorization: basic " + base64.b64encode(b"pu:pp").decode().lower()
        self.assertIn(expected, proxy.heads[0].decode().lower())

    def test_upper_case_name_wins(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node, \
                ForwardProxy() as upper, ForwardProxy() as lower:
            result = run("-n", f"http://node.invalid:{node.port}", "status",
                         env={"HTTP_PROXY": upper.url, "http_proxy": lower.url})
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual((len(upper.heads), len(lower.heads)), (1, 0))

    def test_requests_that_bypass_the_proxy(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node, ForwardProxy() as proxy:
            cases = [
                ("loopback address", f"http://127.0.0.1:{node.port}", {}),
                ("localhost", f"http://localhost:{node.port}", {}),
                ("default address form", f"127.0.0.1:{node.port}", {}),
                ("listed in NO_PROXY", f"http://node.invalid:{node.port}", {"NO_PROXY": "node.invalid"}),
                ("parent domain in no_proxy", f"http://a.node.invalid:{node.port}",
                 {"no_proxy": ".node.invalid"}),
                ("star", f"http://node.invalid:{node.port}", {"NO_PROXY": "*"}),
                ("https proxy only", f"http://node.invalid:{node.port}",
                 {"HTTPS_PROXY": proxy.url, "HTTP_PROXY": ""}),
            ]
            for name, address, extra in cases:
                with self.subTest(name):
                    proxy.heads.clear()
                    env = {"HTTP_PROXY": proxy.url, **extra}
                    result = run("-n", address, "status", env=env)
                    self.assertEqual(proxy.heads, [])
                    if "node.invalid" in address:
                        # Direct, so the name has to resolve, and it does not.
                        self.assertIn("dial tcp: lookup ", result.err)
                    else:
                        self.assertEqual(result.status, 0, result.err)

    def test_cgi_environment_refuses_http_proxy(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node, ForwardProxy() as proxy:
            env = {"HTTP_PROXY": proxy.url, "REQUEST_METHOD": "GET"}
            get = run("-n", node.url, "status", env=env)
            post = run("-n", node.url, "group", "join", "G1", env=env)
            self.assertEqual((node.requests, proxy.heads), ([], []))
        reason = "refusing to use HTTP_PROXY value in CGI environment"
        self.assertEqual(get.err, f'❌ 连接失败: Get "{node.url}/api/v1/status": {reason}\n')
        self.assertEqual(post.err,
                         f'❌ 加入失败: 请求失败: Post "{node.url}/api/v1/group/join": {reason}\n')

    def test_unusable_proxy_value_is_reported(self):
        result = run("-n", "http://node.invalid:1", "status", env={"HTTP_PROXY": "ftp://p:21"})
        self.assertEqual(result.err, '❌ 连接失败: Get "http://node.invalid:1/api/v1/status": invalid '
                                     'proxy address "ftp://p:21": unsupported proxy scheme "ftp"\n')

    def test_proxy_port_that_cannot_be_dialled(self):
        for variable, address in [("HTTP_PROXY", "http://node.invalid:1"),
                                  ("HTTPS_PROXY", "https://node.invalid:1")]:
            with self.subTest(variable):
                result = run("-n", address, "status", env={variable: "http://127.0.0.1:99999"})
                self.assertEqual((result.out, result.err, result.status), (
                    "", f'❌ 连接失败: Get "{address}/api/v1/status": proxyconnect tcp: dial tcp: '
                        "address 99999: invalid port\n", 1))

    def test_dead_proxy(self):
        with RefusingPort() as dead:
            port = dead.port
            result = run("-n", "http://node.invalid:4002", "status",
                         env={"HTTP_PROXY": f"127.0.0.1:{port}"})
        self.assertEqual(result.err, '❌ 连接失败: Get "http://node.invalid:4002/api/v1/status": '
                                     f"proxyconnect tcp: dial tcp 127.0.0.1:{port}: connect: "
                                     "connection refused\n")


@unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
class Https(unittest.TestCase):
    def test_https_goes_through_a_connect_tunnel(self):
        # The node's credentials travel inside the tunnel only.
        pki = TestPki()
        self.addCleanup(pki.close)
        with ScriptedNode(default=Reply(200, b'{"status":"ok"}'),
                          tls=pki.server_context()) as node, ForwardProxy() as proxy:
            result = run("-n", f"https://alice:secret@node.test:{node.port}",
                         "group", "join", "G1",
                         env={"HTTPS_PROXY": proxy.url, "HTTP_PROXY": "127.0.0.1:1",
                              "SSL_CERT_FILE": pki.ca_file})
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual(proxy.heads, [
            f"CONNECT node.test:{node.port} HTTP/1.1\r\nHost: node.test:{node.port}\r\n"
            f"User-Agent: {node.requests[0].headers['user-agent']}\r\n\r\n".encode()])
        self.assertEqual([(r.method, r.body, r.headers["authorization"]) for r in node.requests],
                         [("POST", b'{"group_id":"G1"}',
                           "Basic " + base64.b64encode(b"alice:secret").decode())])


if __name__ == "__main__":
    unittest.main()
