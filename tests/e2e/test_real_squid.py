"""viravi through a real squid from Debian, started here as the current user,
as HTTP_PROXY and HTTPS_PROXY with Basic proxy authentication taken from the
proxy address, and the NO_PROXY rules that decide which requests go direct.
squid resolves the test names from a hosts file of its own; a request that
goes direct must fail to resolve them (.invalid never resolves), so every
row shows which way its request went, and squid's log and the node's
records show what arrived."""

import unittest

from client_support import HAVE_OPENSSL, TestPki
from harness import Reply, ScriptedNode, run
from real_servers import PASSWORD, SQUID, USER, Squid

NAMES = ["node.invalid", "a.node.invalid", "xnode.invalid"]
OK_SHOWN = '{\n  "ok": true\n}\n'
JOINED = "✅ 已加入群组: G1\n" + OK_SHOWN
JOIN_BODY = b'{"group_id":"G1"}'

squid = node = tls_node = pki = None


def setUpModule():
    global squid, node, tls_node, pki
    if not (SQUID and HAVE_OPENSSL):
        raise unittest.SkipTest("needs squid (Debian package squid) and the openssl command")
    pki = TestPki()
    alt = ",".join(f"DNS:{name}" for name in NAMES)
    context = pki.server_context(pki.issue("named", alt))
    node = ScriptedNode(default=Reply(200, b'{"ok":true}')).__enter__()
    tls_node = ScriptedNode(default=Reply(200, b'{"ok":true}'), tls=context).__enter__()
    try:
        squid = Squid(NAMES)
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    for server in (squid, tls_node, node):
        if server is not None:
            if hasattr(server, "close"):
                server.close()
            else:
                server.__exit__(None, None, None)
    pki.close()


def logged(mark, count=1, timeout=30):
    """squid's log lines of requests after `mark` (the probes that check
    that it listens log no method)."""
    return squid.log.lines_since(mark, count, lambda line: not line.startswith("- "), timeout)


CREDENTIALS = [
    # name, user information in the proxy address
    ("right password", f"{USER}:{PASSWORD}@"),
    ("wrong password", f"{USER}:wrong-{PASSWORD}@"),
    ("missing password", f"{USER}@"),
    ("no credentials", ""),
]


class ProxyAuthentication(unittest.TestCase):
    def check_password_never_shown(self, result):
        for shown in (result.out, result.err):
            self.assertNotIn(PASSWORD, shown)

    def test_http_proxy(self):
        address = f"http://node.invalid:{node.port}"
        for name, credentials in CREDENTIALS:
            with self.subTest(name):
                node.requests.clear()
                mark = squid.log.mark()
                result = run("-n", address, "group", "join", "G1",
                             env={"HTTP_PROXY": squid.url(credentials)})
                self.check_password_never_shown(result)
                url = f"{address}/api/v1/group/join"
                if name == "right password":
                    self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
                    self.assertEqual(logged(mark), [f"POST {url} 200 {USER}"])
                    [request] = node.requests
                    self.assertEqual(request.body, JOIN_BODY)
                    self.assertNotIn("proxy-authorization", request.headers)
                else:
                    self.assertEqual((result.out, result.status), ("", 1))
                    self.assertTrue(result.err.startswith("❌ 加入失败: API 错误 (HTTP 407): "),
                                    result.err[:200])
                    self.assertEqual(node.requests, [])
                    [line] = logged(mark)
                    self.assertTrue(line.startswith(f"POST {url} 407 "), line)

    def test_https_proxy(self):
        address = f"https://node.invalid:{tls_node.port}"
        for name, credentials in CREDENTIALS:
            with self.subTest(name):
                tls_node.requests.clear()
                mark = squid.log.mark()
                result = run("-n", address, "group", "join", "G1",
                             env={"HTTPS_PROXY": squid.url(credentials),
                                  "SSL_CERT_FILE": pki.ca_file})
                self.check_password_never_shown(result)
                tunnel = f"CONNECT node.invalid:{tls_node.port}"
                if name == "right password":
                    self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
                    self.assertEqual([(r.method, r.body) for r in tls_node.requests],
                                     [("POST", JOIN_BODY)])
                    [line] = logged(mark)
                    self.assertTrue(line.startswith(tunnel) and line.endswith(f" 200 {USER}"),
                                    line)
                else:
                    self.assertEqual((result.out, result.err, result.status), (
                        "", f'❌ 加入失败: 请求失败: Post "{address}/api/v1/group/join": '
                            "proxyconnect tcp: CONNECT tunnel failed, response 407\n", 1))
                    self.assertEqual(tls_node.requests, [])
                    [line] = logged(mark)
                    self.assertTrue(line.startswith(tunnel) and " 407 " in line, line)


class NoProxyRules(unittest.TestCase):
    def test_which_requests_go_direct(self):
        port = node.port
        cases = [
            # name, host, NO_PROXY-style variables, goes direct
            ("no exceptions", "node.invalid", {}, False),
            ("a name covers itself", "node.invalid", {"NO_PROXY": "node.invalid"}, True),
            ("a name covers its subdomains", "a.node.invalid", {"NO_PROXY": "node.invalid"},
             True),
            ("a name is not a suffix of another label", "xnode.invalid",
             {"NO_PROXY": "node.invalid"}, False),
            ("a leading dot covers subdomains", "a.node.invalid", {"NO_PROXY": ".node.invalid"},
             True),
            ("a leading dot leaves the name itself", "node.invalid",
             {"NO_PROXY": ".node.invalid"}, False),
            ("a leading star covers subdomains", "a.node.invalid",
             {"NO_PROXY": "*.node.invalid"}, True),
            ("letter case does not matter", "node.invalid", {"NO_PROXY": "NODE.Invalid"}, True),
            ("the same port", "node.invalid", {"NO_PROXY": f"node.invalid:{port}"}, True),
            ("another port", "node.invalid", {"NO_PROXY": "node.invalid:1"}, False),
            ("one of a list with blanks", "node.invalid",
             {"NO_PROXY": " other.invalid , node.invalid "}, True),
            ("lower-case name", "node.invalid", {"no_proxy": "node.invalid"}, True),
            ("upper-case name first", "node.invalid",
             {"NO_PROXY": "other.invalid", "no_proxy": "node.invalid"}, False),
        ]
        for name, host, exceptions, direct in cases:
            with self.subTest(name):
                node.requests.clear()
                mark = squid.log.mark()
                address = f"http://{host}:{port}"
                env = {"HTTP_PROXY": squid.url(f"{USER}:{PASSWORD}@"), **exceptions}
                result = run("-n", address, "status", env=env)
                if direct:
                    self.assertEqual((result.out, result.err, result.status), (
                        "", f'❌ 连接失败: Get "{address}/api/v1/status": '
                            f"dial tcp: lookup {host}: no such host\n", 1))
                    self.assertEqual(logged(mark, timeout=0.3), [])
                else:
                    self.assertEqual((result.err, result.status), ("", 0))
                    self.assertEqual(logged(mark),
                                     [f"GET {address}/api/v1/status 200 {USER}"])
                    self.assertEqual(len(node.requests), 1)


if __name__ == "__main__":
    unittest.main()
