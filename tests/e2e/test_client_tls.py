"""HTTPS from the node client: certificates checked against the trusted
roots (a throw-away CA made with openssl, trusted through SSL_CERT_FILE or
SSL_CERT_DIR), HTTP/2 when the node offers it, HTTP/1.1 otherwise.
Certificates that are refused (untrusted, for another host, expired) are
rows of test_fault_matrix."""

import unittest

from client_support import HAVE_NODE, HAVE_OPENSSL, H2Node, TestPki, described
from harness import Reply, ScriptedNode, run


@unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
class Verification(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = TestPki()

    @classmethod
    def tearDownClass(cls):
        cls.pki.close()

    def test_trusted_through_either_variable(self):
        reply = Reply(200, b'{"status":"ok"}')
        system_file = "/etc/ssl/certs/ca-certificates.crt"
        cases = [
            ("SSL_CERT_FILE", {"SSL_CERT_FILE": self.pki.ca_file}),
            ("SSL_CERT_DIR", {"SSL_CERT_DIR": self.pki.ca_dir, "SSL_CERT_FILE": system_file}),
        ]
        with ScriptedNode(default=reply, tls=self.pki.server_context()) as node:
            for name, env in cases:
                with self.subTest(name):
                    node.requests.clear()
                    get = run("-n", node.url, "mailbox", "stats", env=env)
                    post = run("-n", f"https://localhost:{node.port}", "group", "join", "G1",
                               env=env)
                    self.assertEqual((get.status, post.status), (0, 0), get.err + post.err)
                    self.assertEqual([(r.method, r.version, r.body) for r in node.requests],
                                     [("GET", "HTTP/1.1", b""),
                                      ("POST", "HTTP/1.1", b'{"group_id":"G1"}')])

    def test_plain_http_to_a_tls_port_fails_to_connect(self):
        with ScriptedNode(default=Reply(200, b"{}"), tls=self.pki.server_context()) as node:
            result = run("-n", f"http://127.0.0.1:{node.port}", "status")
        self.assertTrue(result.err.startswith(
            f'❌ 连接失败: Get "http://127.0.0.1:{node.port}/api/v1/status": '), result.err)
        self.assertEqual(result.status, 1)

    def test_redirects_between_http_and_https_in_one_call(self):
        """Each hop is served by the engine its scheme needs (the build
        without TLS for http, the one with TLS for https), both in one
        process: method, body and credentials fare as on any redirect."""
        env = {"SSL_CERT_FILE": self.pki.ca_file}
        with ScriptedNode(tls=self.pki.server_context()) as secure, ScriptedNode() as plain:
            plain.routes.update({
                "/api/v1/group/join": Reply(307, b"", [("Location", f"{secure.url}/step")]),
                "/done": Reply(200, b'{"joined":true}'),
            })
            secure.routes["/step"] = Reply(308, b"", [("Location", f"{plain.url}/done")])
            result = run("-n", f"http://alice:secret@127.0.0.1:{plain.port}", "group", "join",
                         "G1", env=env)
        self.assertEqual(result.status, 0, result.err)
        self.assertIn('"joined": true', result.out)
        body = b'{"group_id":"G1"}'
        self.assertEqual([(r.method, r.target, r.body, "authorization" in r.headers)
                          for r in (plain.requests[0], secure.requests[0], plain.requests[1])],
                         [("POST", "/api/v1/group/join", body, True),
                          ("POST", "/step", body, False),
                          ("POST", "/done", body, False)])


@unittest.skipUnless(HAVE_OPENSSL and HAVE_NODE, "needs the openssl and node commands")
class Http2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = TestPki()
        cls.env = {"SSL_CERT_FILE": cls.pki.ca_file}

    @classmethod
    def tearDownClass(cls):
        cls.pki.close()

    def test_http2_when_the_node_offers_it(self):
        with H2Node(self.pki) as node:
            get = run("-n", node.url, "mailbox", "stats", env=self.env)
            post = run("-n", node.url, "group", "join", "G1", env=self.env)
        self.assertEqual((get.status, post.status), (0, 0), get.err + post.err)
        get_seen, post_seen = described(get), described(post)
        self.assertEqual((get_seen["version"], get_seen["method"], get_seen["path"]),
                         ("2.0", "GET", "/api/v1/mailbox/stats"))
        self.assertEqual((post_seen["version"], post_seen["method"], post_seen["body"]),
                         ("2.0", "POST", '{"group_id":"G1"}'))
        get_headers = {k for k in get_seen["headers"] if not k.startswith(":")}
        post_headers = {k for k in post_seen["headers"] if not k.startswith(":")}
        self.assertEqual(get_headers, {"user-agent", "accept-encoding"})
        self.assertEqual(post_headers,
                         {"user-agent", "accept-encoding", "content-type", "content-length"})
        self.assertEqual(post_seen["headers"]["content-length"], "17")
        self.assertEqual(get_seen["headers"][":authority"], f"127.0.0.1:{node.port}")

    def test_a_refused_stream_is_not_sent_again(self):
        # The node has read the request when it refuses the stream; a client
        # that takes the refusal for "not processed" sends it once more.
        cases = [
            ("/refuse", "stream refused by the server or proxy (HTTP/2 REFUSED_STREAM)"),
            # libcurl would repeat this one over HTTP/1.1; its own reason
            # for the first attempt is that no reply came.
            ("/http1-only", "Empty reply from server"),
        ]
        with H2Node(self.pki) as node:
            for prefix, reason in cases:
                for args, method, prefix_text, path in [
                        (("status",), "Get", "❌ 连接失败: ", "/api/v1/status"),
                        (("group", "join", "G1"), "Post", "❌ 加入失败: 请求失败: ",
                         "/api/v1/group/join")]:
                    with self.subTest(prefix=prefix, method=method):
                        node.seen.clear()
                        result = run("-n", node.url + prefix, *args, env=self.env)
                        address = f"{node.url}{prefix}{path}"
                        self.assertEqual((result.out, result.err, result.status), (
                            "", f'{prefix_text}{method} "{address}": {reason}\n', 1))
                        self.assertEqual(node.seen_once(1), [f"{method.upper()} {prefix}{path}"])


if __name__ == "__main__":
    unittest.main()
