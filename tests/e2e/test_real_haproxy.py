"""viravi against a real haproxy from Debian that terminates TLS and HTTP/2
in front of a scripted node, as operators put one in front of a node. The
node records every request it gets, so each row asserts what a user cares
about: one command, one request at the node, one true outcome. Rows where
the outcome depends on timing run many times and count what happened."""

import unittest

from backend_node import LARGE_SHOWN, BackendNode
from client_support import HAVE_OPENSSL, TestPki, repeated_runs, tally
from harness import run
from real_servers import HAPROXY, Haproxy

node = haproxy = pki = env = None

RUNS = 30
STATUS_SHOWN = ("🪽 WYR Node Status\n" + "─" * 36 + "\n  状态:     \n  运行时间: 0s\n"
                "  连接节点: 0\n  群组:     0\n  DHT:      Put=<nil>  Get=<nil>  Query=<nil>\n")
OK_SHOWN = '{\n  "ok": true\n}\n'
REFUSED = "stream refused by the server or proxy (HTTP/2 REFUSED_STREAM)"
# Larger than any buffer or flow-control window on the way, so the node's
# early answer arrives while the client is still sending.
LONG_MESSAGE = "长" * 25_000
PATHS = {"group": "/api/v1/group/send", "status": "/api/v1/status"}


def setUpModule():
    global node, haproxy, pki, env
    if not (HAPROXY and HAVE_OPENSSL):
        raise unittest.SkipTest("needs haproxy (Debian package haproxy) and the openssl command")
    pki = TestPki()
    node = BackendNode()
    try:
        haproxy = Haproxy(pki.issue("haproxy", "DNS:localhost,IP:127.0.0.1"), node.port)
    except BaseException:
        node.close()
        pki.close()
        raise
    env = {"SSL_CERT_FILE": pki.ca_file}


def tearDownModule():
    haproxy.close()
    node.close()
    pki.close()


def address(prefix="", host="127.0.0.1"):
    return f"https://{host}:{haproxy.port}{prefix}"


def seen(requests):
    return [(r.method, r.target, r.body) for r in requests]


class ThroughHaproxy(unittest.TestCase):
    def test_status(self):
        mark = node.mark()
        result = run("-n", address(), "status", env=env)
        self.assertEqual((result.out, result.err, result.status), (STATUS_SHOWN, "", 0))
        self.assertEqual(seen(node.requests_since(mark)), [("GET", "/api/v1/status", b"")])

    def test_posts_reach_the_node_once_with_their_body(self):
        cases = [
            (("group", "join", "G1"), "✅ 已加入群组: G1\n", "/api/v1/group/join",
             b'{"group_id":"G1"}'),
            (("group", "send", "G1", "hello"), "📤 群组消息已发送到: G1\n", "/api/v1/group/send",
             b'{"group_id":"G1","text":"hello"}'),
            (("message", "send", "P1", "<&>"), "📤 消息已发送到 P1\n", "/api/v1/message/send",
             b'{"peer_id":"P1","text":"\\u003c\\u0026\\u003e"}'),
        ]
        for args, title, path, body in cases:
            with self.subTest(args[:2]):
                mark = node.mark()
                result = run("-n", address(), *args, env=env)
                self.assertEqual((result.out, result.err, result.status),
                                 (title + OK_SHOWN, "", 0))
                self.assertEqual(seen(node.requests_since(mark)), [("POST", path, body)])

    def test_large_replies_arrive_whole(self):
        for ending in ("length", "chunked", "close"):
            with self.subTest(ending):
                mark = node.mark()
                result = run("-n", address(f"/large-{ending}"), "group", "info", "G1", env=env)
                self.assertEqual((result.err, result.status), ("", 0))
                self.assertTrue(result.stdout == LARGE_SHOWN,
                                f"{len(result.stdout)} bytes shown, not the "
                                f"{len(LARGE_SHOWN)} expected")
                self.assertEqual(len(node.requests_since(mark)), 1)


class EveryCommandSendsOneRequest(unittest.TestCase):
    """Counted over many runs: the outcome of each, and how many requests
    each one put on the node (run numbers in the path tell them apart)."""

    def runs(self, behaviour, args, host="127.0.0.1"):
        mark = node.mark()

        def one(n):
            return run("-n", address(f"/{behaviour}/run-{n}", host), *args, env=env)

        results = repeated_runs(one, RUNS)
        for n, result in enumerate(results):
            # The same outcome reads the same whatever the run's number.
            result.stderr = result.stderr.replace(f"/run-{n}/".encode(), b"/run-N/")
        requests = node.requests_since(mark)
        per_run = tally(range(RUNS), lambda n: sum(
            1 for r in requests if r.target.startswith(f"/{behaviour}/run-{n}/")))
        return tally(results), per_run

    def test_a_node_answering_a_large_post_early_is_a_success(self):
        # The node answers before it reads the request body, then reads it:
        # the reply is complete, and it is the outcome, whatever happens to
        # the rest of the upload.
        for behaviour in ("early", "early-chunked"):
            with self.subTest(behaviour):
                outcomes, per_run = self.runs(behaviour, ("group", "send", "G1", LONG_MESSAGE))
                shown = "📤 群组消息已发送到: G1\n" + OK_SHOWN
                self.assertEqual((outcomes, per_run), ({(shown, "", 0): RUNS}, {1: RUNS}))

    def test_a_node_that_closes_after_reading_gets_one_request(self):
        # haproxy 2.6 (Debian 12) tells the client the stream was refused (as
        # if nothing had been processed), but the node has the request:
        # sending it again would repeat it. Later versions (Debian 13's 3.0)
        # answer 502 themselves, which is reported as the node's error reply.
        # Either way: one request at the node, the same failure every run.
        for host in ("127.0.0.1", "localhost"):
            for args, operation, prefix, api_prefix in [
                    (("group", "send", "G1", "hello"), "Post", "❌ 发送失败: 请求失败: ",
                     "❌ 发送失败: "),
                    (("status",), "Get", "❌ 连接失败: ", "❌ ")]:
                with self.subTest(host=host, command=args[0]):
                    outcomes, per_run = self.runs("close-after-read", args, host)
                    shown = address("/close-after-read/run-N", host) + PATHS[args[0]]
                    refused = f'{prefix}{operation} "{shown}": {REFUSED}\n'
                    bad_gateway = f"{api_prefix}API 错误 (HTTP 502): "
                    self.assertEqual(per_run, {1: RUNS})
                    self.assertEqual(len(outcomes), 1, outcomes)
                    [((out, err, status), count)] = outcomes.items()
                    self.assertEqual((out, status, count), ("", 1, RUNS))
                    self.assertTrue(err == refused or err.startswith(bad_gateway), err)


class CutReplies(unittest.TestCase):
    """A reply that stops before its end is a read failure. haproxy turns a
    node's reply with a length that is cut short into a reset stream, which
    the client sees. A chunked reply cut short it ends with a clean end of
    stream (its log says "SD", the server went away during the data): from
    the client's side that reply looks whole, so that case is shown here on
    the node's own HTTP/1.1, where the missing last chunk is visible."""

    def test_a_reply_cut_short_is_a_read_failure(self):
        direct = f"http://127.0.0.1:{node.port}"
        for name, base in [("through haproxy, with a length", address("/cut")),
                           ("direct, with a length", f"{direct}/cut"),
                           ("direct, chunked", f"{direct}/cut-chunked")]:
            with self.subTest(name):
                mark = node.mark()
                result = run("-n", base, "group", "info", "G1", env=env)
                self.assertEqual((result.out, result.status), ("", 1))
                self.assertRegex(result.err, r"\A❌ 读取响应失败: [^\n]+\n\Z")
                self.assertEqual(len(node.requests_since(mark)), 1)


if __name__ == "__main__":
    unittest.main()
