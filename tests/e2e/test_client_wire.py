"""The node client on the wire: the exact requests a node receives, how
replies are decoded and how failures read. Plain HTTP on loopback."""

import base64
import gzip
import unittest
import zlib

from client_support import RefusingPort
from harness import Reply, ScriptedNode, run

GET_NAMES = ["accept-encoding", "host", "user-agent"]
POST_NAMES = sorted(GET_NAMES + ["content-length", "content-type"])


def names(request):
    return sorted(name.lower() for name in request.header_names)


class RequestBytes(unittest.TestCase):
    def test_get_and_post_carry_only_their_headers(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            self.assertEqual(run("-n", node.url, "status").status, 0)
            self.assertEqual(run("-n", node.url, "group", "join", "G1").status, 0)
        get, post = node.requests
        self.assertEqual((get.method, get.target, get.version),
                         ("GET", "/api/v1/status", "HTTP/1.1"))
        self.assertEqual(names(get), GET_NAMES)
        self.assertEqual(get.body, b"")
        self.assertEqual((post.method, post.target), ("POST", "/api/v1/group/join"))
        self.assertEqual(names(post), POST_NAMES)
        self.assertEqual(post.body, b'{"group_id":"G1"}')
        self.assertEqual(post.headers["content-length"], "17")
        self.assertEqual(post.headers["content-type"], "application/json")
        for request in (get, post):
            self.assertEqual(request.headers["host"], f"127.0.0.1:{node.port}")
            self.assertEqual(request.headers["accept-encoding"], "gzip")
            self.assertRegex(request.headers["user-agent"], r"^viravi/\d+\.\d+\.\d+$")

    def test_large_body_is_sent_at_once_without_expect(self):
        # Over libcurl's 1 MiB threshold for "Expect: 100-continue".
        caps = [c * 100_000 for c in "abcdefghijkl"]
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            result = run("-n", node.url, "a2a", "match", *caps)
        self.assertEqual(result.status, 0, result.err)
        [request] = node.requests
        self.assertEqual(names(request), POST_NAMES)
        expected = ('{"capabilities":[' + ",".join(f'"{c}"' for c in caps) + "]}").encode()
        self.assertEqual(request.body, expected)
        self.assertEqual(request.headers["content-length"], str(len(expected)))

    def test_authorization_only_from_user_information(self):
        def basic(credentials):
            return "Basic " + base64.b64encode(credentials.encode()).decode()

        cases = [
            ("alice:s3cret@", basic("alice:s3cret")),
            ("alice@", basic("alice:")),
            ("a%40b:p%3Aq@", basic("a@b:p:q")),
            ("", None),
        ]
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            for user_info, expected in cases:
                with self.subTest(user_info=user_info):
                    node.requests.clear()
                    result = run("-n", f"http://{user_info}127.0.0.1:{node.port}",
                                 "group", "join", "G1")
                    self.assertEqual(result.status, 0, result.err)
                    headers = node.requests[0].headers
                    self.assertEqual(headers.get("authorization"), expected)
                    wanted = POST_NAMES + (["authorization"] if expected else [])
                    self.assertEqual(names(node.requests[0]), sorted(wanted))


class ReplyBodies(unittest.TestCase):
    def show(self, reply, *args):
        with ScriptedNode(default=reply) as node:
            return run("-n", node.url, *(args or ("mailbox", "stats")))

    def test_gzip_is_undone_and_nothing_else(self):
        text = b'{"total":3,"note":"' + b"x" * 5000 + b'"}'
        pretty = '📬 Mailbox Stats\n{\n  "note": "' + "x" * 5000 + '",\n  "total": 3\n}\n'
        cases = [
            ("gzip", [("Content-Encoding", "gzip")], gzip.compress(text)),
            ("any case", [("Content-Encoding", "GZip")], gzip.compress(text)),
            ("two members", [("Content-Encoding", "gzip")],
             gzip.compress(text[:100]) + gzip.compress(text[100:])),
            # Not undone: the body is passed on as it came.
            ("deflate is not undone", [("Content-Encoding", "deflate")], text),
            ("unknown encodings pass", [("Content-Encoding", "br")], text),
            ("x-gzip is not gzip", [("Content-Encoding", "x-gzip")], text),
        ]
        for name, headers, body in cases:
            with self.subTest(name):
                result = self.show(Reply(200, body, headers))
                self.assertEqual((result.out, result.err, result.status), (pretty, "", 0))

    def test_gzip_of_a_failure_reply_is_undone_too(self):
        result = self.show(Reply(500, gzip.compress(b"node broke\n"),
                                 [("Content-Encoding", "gzip")]))
        self.assertEqual(result.err, "❌ API 错误 (HTTP 500): node broke\n\n")

    def test_non_200_message_holds_the_whole_body(self):
        cases = [
            (Reply(404, b""), "❌ API 错误 (HTTP 404): \n"),
            (Reply(500, b"oops\n"), "❌ API 错误 (HTTP 500): oops\n\n"),
            (Reply(201, b'{"ok":true}'), '❌ API 错误 (HTTP 201): {"ok":true}\n'),
            (Reply(503, b"  padded \r\n"), "❌ API 错误 (HTTP 503):   padded \r\n\n"),
        ]
        for reply, expected in cases:
            with self.subTest(status=reply.status):
                result = self.show(reply)
                self.assertEqual((result.out, result.err, result.status), ("", expected, 1))


class Unreachable(unittest.TestCase):
    def test_connection_refused(self):
        with RefusingPort() as closed:
            port = closed.port
            get = run("-n", f"127.0.0.1:{port}", "status")
            post = run("-n", f"http://u:pw@127.0.0.1:{port}", "group", "join", "G1")
        reason = f"dial tcp 127.0.0.1:{port}: connect: connection refused"
        self.assertEqual(get.err, f'❌ 连接失败: Get "http://127.0.0.1:{port}/api/v1/status": '
                                  f"{reason}\n")
        self.assertEqual(post.err, "❌ 加入失败: 请求失败: Post "
                                   f'"http://u:***@127.0.0.1:{port}/api/v1/group/join": {reason}\n')
        self.assertEqual((get.out, get.status, post.out, post.status), ("", 1, "", 1))

    def test_addresses_that_do_not_parse(self):
        cases = [
            (["status"], "http://127.0.0.1:port",
             '❌ 连接失败: parse "http://127.0.0.1:port/api/v1/status": '
             'invalid port ":port" after host\n'),
            (["group", "join", "G1"], "127.0.0.1:port",
             '❌ 加入失败: 创建请求失败: parse "http://127.0.0.1:port/api/v1/group/join": '
             'invalid port ":port" after host\n'),
            (["status"], "http://u:pw@h/%zz",
             '❌ 连接失败: parse "http://u:***@h/%zz/api/v1/status": invalid URL escape "%zz"\n'),
            (["status"], "http://u:se%zzcret@h",
             '❌ 连接失败: parse "http://u:***@h/api/v1/status": invalid URL escape in password\n'),
            (["status"], "http://a b",
             '❌ 连接失败: parse "http://a b/api/v1/status": invalid character " " in host name\n'),
        ]
        for args, node, expected in cases:
            with self.subTest(node=node):
                result = run("-n", node, *args)
                self.assertEqual((result.out, result.err, result.status), ("", expected, 1))

    def test_password_the_address_grammar_would_cut(self):
        # Unescaped, "/", "?" and "#" end the authority: the password would
        # otherwise be read as host, port or path, shown, and its head dialled.
        masked = 'parse "http://admin:***@127.0.0.1:1/api/v1/status": net/url: invalid userinfo'
        for node in ["http://admin:a/secret@127.0.0.1:1", "http://admin:12345/secret@127.0.0.1:1",
                     "http://admin:a?secret@127.0.0.1:1", "http://admin:1#secret@127.0.0.1:1",
                     "admin:a/b?c#secret@127.0.0.1:1"]:
            with self.subTest(node=node):
                get = run("-n", node, "status")
                post = run("-n", node, "group", "join", "G1")
                self.assertEqual((get.out, get.err, get.status), ("", f"❌ 连接失败: {masked}\n", 1))
                self.assertEqual(post.err, "❌ 加入失败: 创建请求失败: " +
                                 masked.replace("status", "group/join") + "\n")
        user = run("-n", "http://ad/min:secret@127.0.0.1:1", "status")
        self.assertEqual(user.err, '❌ 连接失败: parse "http://ad/min:***@127.0.0.1:1/api/v1/'
                                   'status": net/url: invalid userinfo\n')


if __name__ == "__main__":
    unittest.main()
