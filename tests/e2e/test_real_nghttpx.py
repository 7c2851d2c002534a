"""viravi against nghttpx from Debian (package nghttp2-proxy), an HTTP/2
implementation of its own, terminating TLS in front of a scripted node:
status and POSTs, each reaching the node once with its body."""

import unittest

from backend_node import BackendNode
from client_support import HAVE_OPENSSL, TestPki
from harness import run
from real_servers import NGHTTPX, Nghttpx

node = proxy = pki = env = None

OK_SHOWN = '{\n  "ok": true\n}\n'
STATUS_SHOWN = ("🪽 WYR Node Status\n" + "─" * 36 + "\n  状态:     \n  运行时间: 0s\n"
                "  连接节点: 0\n  群组:     0\n  DHT:      Put=<nil>  Get=<nil>  Query=<nil>\n")


def setUpModule():
    global node, proxy, pki, env
    if not (NGHTTPX and HAVE_OPENSSL):
        raise unittest.SkipTest("needs nghttpx (Debian package nghttp2-proxy) and the openssl "
                                "command")
    pki = TestPki()
    node = BackendNode()
    try:
        proxy = Nghttpx(pki.server, node.port)
    except BaseException:
        node.close()
        pki.close()
        raise
    env = {"SSL_CERT_FILE": pki.ca_file}


def tearDownModule():
    proxy.close()
    node.close()
    pki.close()


class ThroughNghttpx(unittest.TestCase):
    def test_status_over_http2(self):
        mark, log_mark = node.mark(), proxy.log.mark()
        result = run("-n", f"https://localhost:{proxy.port}", "status", env=env)
        self.assertEqual((result.out, result.err, result.status), (STATUS_SHOWN, "", 0))
        self.assertEqual([(r.method, r.target) for r in node.requests_since(mark)],
                         [("GET", "/api/v1/status")])
        self.assertEqual(proxy.log.lines_since(log_mark, 1), ["GET /api/v1/status h2 200"])

    def test_posts_reach_the_node_once_with_their_body(self):
        long_text = "长" * 25_000
        cases = [
            (("group", "join", "G1"), "✅ 已加入群组: G1\n", "/api/v1/group/join",
             b'{"group_id":"G1"}'),
            (("group", "send", "G1", long_text), "📤 群组消息已发送到: G1\n",
             "/api/v1/group/send",
             b'{"group_id":"G1","text":"' + long_text.encode() + b'"}'),
        ]
        for args, title, path, body in cases:
            with self.subTest(args[:2]):
                mark, log_mark = node.mark(), proxy.log.mark()
                result = run("-n", f"https://127.0.0.1:{proxy.port}", *args, env=env)
                self.assertEqual((result.out, result.err, result.status),
                                 (title + OK_SHOWN, "", 0))
                self.assertEqual([(r.method, r.target, r.body)
                                  for r in node.requests_since(mark)], [("POST", path, body)])
                self.assertEqual(proxy.log.lines_since(log_mark, 1), [f"POST {path} h2 200"])


if __name__ == "__main__":
    unittest.main()
