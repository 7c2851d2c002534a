"""Every leaf command against a scripted node: the exact request that reached
the node, and the exact standard output, standard error and exit status."""

import unittest

from harness import Reply, ScriptedNode, free_port, run

REPLY = b'{"b":1,"a":"<x>","c":[9007199254740993,1.50]}'
PRETTY = ('{\n  "a": "\\u003cx\\u003e",\n  "b": 1,\n  "c": [\n'
          '    9007199254740993,\n    1.5\n  ]\n}\n')

GET_HEADERS = ["accept-encoding", "host", "user-agent"]
POST_HEADERS = sorted(GET_HEADERS + ["content-length", "content-type"])

# args, method, target, body sent, line before the reply body, failure prefix
LEAVES = [
    (["peer", "connect", "/ip4/10.0.0.1/tcp/4001"], "POST", "/api/v1/connect",
     b'{"address":"/ip4/10.0.0.1/tcp/4001"}', "🔗 已连接: /ip4/10.0.0.1/tcp/4001\n",
     "❌ 连接失败: "),
    (["topic", "list"], "GET", "/api/v1/topics", b"", "📡 Gossipsub Topics\n", "❌ "),
    (["ack", "status"], "GET", "/api/v1/ack/status", b"", "📬 Pending ACKs\n", "❌ "),
    (["message", "send", "P1", "hi <all> & bye"], "POST", "/api/v1/message/send",
     b'{"peer_id":"P1","text":"hi \\u003call\\u003e \\u0026 bye"}', "📤 消息已发送到 P1\n",
     "❌ 发送失败: "),
    (["group", "create", "-N", "dev chat"], "POST", "/api/v1/group/create",
     b'{"name":"dev chat"}', "👥 群组已创建: dev chat\n", "❌ 创建失败: "),
    (["group", "info", "G 1&#+/é"], "GET", "/api/v1/group/info?group_id=G%201%26%23%2B%2F%C3%A9",
     b"", "", "❌ "),
    (["group", "join", "-i", "G1"], "POST", "/api/v1/group/join", b'{"group_id":"G1"}',
     "✅ 已加入群组: G1\n", "❌ 加入失败: "),
    (["group", "leave", "G1"], "POST", "/api/v1/group/leave", b'{"group_id":"G1"}',
     "✅ 已退出群组: G1\n", "❌ 退出失败: "),
    (["group", "send", "-g", "G1", "-m", "hi"], "POST", "/api/v1/group/send",
     b'{"group_id":"G1","text":"hi"}', "📤 群组消息已发送到: G1\n", "❌ 发送失败: "),
    (["dht", "resolve", "did:wyr:x~y"], "GET", "/api/v1/dht/resolve?did=did%3Awyr%3Ax~y", b"",
     "🔍 DHT 解析结果: did:wyr:x~y\n", "❌ 解析失败: "),
    (["dht", "register", "extra"], "POST", "/api/v1/dht/register", b"{}",
     "📡 身份已注册到 DHT\n", "❌ 注册失败: "),
    (["mailbox", "stats"], "GET", "/api/v1/mailbox/stats", b"", "📬 Mailbox Stats\n", "❌ "),
    (["mailbox", "pull"], "POST", "/api/v1/mailbox/pull", b"{}", "📬 离线消息\n",
     "❌ 拉取失败: "),
    (["mailbox", "deliver", "D1", "hello"], "POST", "/api/v1/mailbox/deliver",
     b'{"receiver_did":"D1","text":"hello"}', "📬 消息已投递到: D1\n", "❌ 投递失败: "),
    (["a2a", "card"], "GET", "/api/v1/a2a/card", b"", "🃏 AgentCard\n", "❌ "),
    (["a2a", "discover", "-d", "D1"], "GET", "/api/v1/a2a/discover?did=D1", b"",
     "🔍 Discover Agent\n", "❌ 发现失败: "),
    (["a2a", "match", "-c", "a,b", "x", "y"], "POST", "/api/v1/a2a/match",
     b'{"capabilities":["a","b","x","y"]}', "🎯 Matched Agents\n", "❌ 匹配失败: "),
    (["a2a", "task-send", "D1", "hello"], "POST", "/api/v1/a2a/task/send",
     b'{"receiver_did":"D1","role":"user","text":"hello"}', "📤 A2A 任务已发送到: D1\n",
     "❌ 发送失败: "),
    (["a2a", "task-get", "T1"], "GET", "/api/v1/a2a/task/get?task_id=T1", b"", "", "❌ "),
    (["a2a", "task-list"], "GET", "/api/v1/a2a/task/list", b"", "📋 A2A Tasks\n", "❌ "),
    (["a2a", "task-cancel", "T1"], "POST", "/api/v1/a2a/task/cancel", b'{"task_id":"T1"}',
     "❌ 任务已取消: T1\n", "❌ 取消失败: "),
    (["a2a", "publish", "--name", "N", "--caps", "a,b"], "POST", "/api/v1/a2a/publish",
     b'{"capabilities":["a","b"],"name":"N"}', "🃏 AgentCard 已发布\n", "❌ 发布失败: "),
]


class LeafRequestsAndOutput(unittest.TestCase):
    def test_success_sends_one_exact_request_and_prints_line_and_body(self):
        with ScriptedNode(default=Reply(200, REPLY)) as node:
            for args, method, target, body, line, _ in LEAVES:
                with self.subTest(args=args):
                    node.requests.clear()
                    result = run("--node", node.url, *args)
                    self.assertEqual((result.err, result.status), ("", 0))
                    self.assertEqual(result.out, line + PRETTY)
                    self.assertEqual(len(node.requests), 1)
                    request = node.requests[0]
                    self.assertEqual((request.method, request.target, request.body),
                                     (method, target, body))
                    self.assertEqual(sorted(n.lower() for n in request.header_names),
                                     POST_HEADERS if method == "POST" else GET_HEADERS)
                    self.assertEqual(request.headers["accept-encoding"], "gzip")
                    self.assertEqual(request.headers["host"], f"127.0.0.1:{node.port}")
                    if method == "POST":
                        self.assertEqual(request.headers["content-type"], "application/json")

    def test_non_200_reply_gives_only_the_failure_line(self):
        with ScriptedNode(default=Reply(500, b'{"error":"boom"}\n')) as node:
            for args, _, _, _, _, prefix in LEAVES:
                with self.subTest(args=args):
                    result = run("--node", node.url, *args)
                    self.assertEqual(result.out, "")
                    self.assertEqual(result.err,
                                     prefix + 'API 错误 (HTTP 500): {"error":"boom"}\n\n')
                    self.assertEqual(result.status, 1)

    def test_unreachable_node_gives_only_the_failure_line(self):
        address = f"127.0.0.1:{free_port()}"
        for args, method, _, _, _, prefix in LEAVES:
            with self.subTest(args=args):
                result = run("--node", address, *args)
                self.assertEqual((result.out, result.status), ("", 1))
                word = "Post" if method == "POST" else "Get"
                step = "请求失败: " if method == "POST" else "连接失败: "
                self.assertTrue(result.err.startswith(f'{prefix}{step}{word} "http://{address}/'),
                                result.err)
                self.assertEqual(result.err.count("\n"), 1)

    def test_success_codes_other_than_200_are_failures(self):
        for status in (201, 204, 404):
            with self.subTest(status=status), ScriptedNode(default=Reply(status, b"")) as node:
                result = run("--node", node.url, "a2a", "task-list")
                self.assertEqual(result.out, "")
                self.assertEqual(result.err, f"❌ API 错误 (HTTP {status}): \n")


class InputResolution(unittest.TestCase):
    """Which option or positional argument feeds which body key."""

    CASES = [
        (["message", "send", "--text", "hello", "P"], b'{"peer_id":"P","text":"hello"}'),
        (["message", "send", "-p", "P", "A", "B"], b'{"peer_id":"P","text":"B"}'),
        (["message", "send", "-p", "P", "-t", "x", "A", "B"], b'{"peer_id":"P","text":"x"}'),
        (["group", "join", "--id", "", "G1"], b'{"group_id":"G1"}'),
        (["peer", "connect", "-a", "X", "Y"], b'{"address":"X"}'),
        (["mailbox", "deliver", "-m", "hello", "D1"], b'{"receiver_did":"D1","text":"hello"}'),
        (["a2a", "task-send", "-c", "hello", "D1"],
         b'{"receiver_did":"D1","role":"user","text":"hello"}'),
        (["a2a", "match", "x", "-c", "a"], b'{"capabilities":["a","x"]}'),
        (["a2a", "match", "a,b"], b'{"capabilities":["a,b"]}'),
        (["a2a", "match", ""], b'{"capabilities":[""]}'),
        (["a2a", "match", "--caps", 'x,"y,z"', "--caps", "w"],
         b'{"capabilities":["x","y,z","w"]}'),
        (["a2a", "publish"], b"{}"),
        (["a2a", "publish", "--name", "", "--description", "D", "extra"], b'{"description":"D"}'),
        (["a2a", "publish", "--caps", ""], b"{}"),
        (["message", "send", "P\x01\"\\", "\u2028é\t"],
         b'{"peer_id":"P\\u0001\\"\\\\","text":"\\u2028\xc3\xa9\\t"}'),
    ]

    def test_bodies(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            for args, body in self.CASES:
                with self.subTest(args=args):
                    node.requests.clear()
                    result = run("-n", node.url, *args)
                    self.assertEqual(result.status, 0, result.err)
                    self.assertEqual([r.body for r in node.requests], [body])

    def test_invalid_utf8_input_is_sent_as_replacement_character(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            result = run("-n", node.url, b"group", b"join", b"G\xff1")
            self.assertEqual(result.status, 0, result.err)
            self.assertEqual(node.requests[0].body, b'{"group_id":"G\\ufffd1"}')
            self.assertEqual(result.stdout, b"\xe2\x9c\x85 \xe5\xb7\xb2\xe5\x8a\xa0\xe5\x85\xa5"
                             b"\xe7\xbe\xa4\xe7\xbb\x84: G\xff1\n{}\n")


class Echoes(unittest.TestCase):
    """Confirmation lines echo the first input, cut at a byte limit."""

    def test_shortening_at_the_limit(self):
        cases = [
            (["message", "send", "p" * 20, "m"], "📤 消息已发送到 " + "p" * 20),
            (["message", "send", "p" * 21, "m"], "📤 消息已发送到 " + "p" * 20 + "..."),
            (["group", "join", "g" * 16], "✅ 已加入群组: " + "g" * 16),
            (["group", "leave", "g" * 17], "✅ 已退出群组: " + "g" * 16 + "..."),
            (["group", "send", "g" * 17, "m"], "📤 群组消息已发送到: " + "g" * 16 + "..."),
            (["dht", "resolve", "d" * 30], "🔍 DHT 解析结果: " + "d" * 30),
            (["dht", "resolve", "d" * 31], "🔍 DHT 解析结果: " + "d" * 30 + "..."),
            (["mailbox", "deliver", "d" * 21, "m"], "📬 消息已投递到: " + "d" * 20 + "..."),
            (["a2a", "task-send", "d" * 21, "m"], "📤 A2A 任务已发送到: " + "d" * 20 + "..."),
            (["a2a", "task-cancel", "t" * 17], "❌ 任务已取消: " + "t" * 16 + "..."),
            (["group", "create", "n" * 200], "👥 群组已创建: " + "n" * 200),
            (["peer", "connect", "/a" * 100], "🔗 已连接: " + "/a" * 100),
        ]
        with ScriptedNode(default=Reply(200, b"null")) as node:
            for args, line in cases:
                with self.subTest(args=args):
                    result = run("-n", node.url, *args)
                    self.assertEqual(result.out, line + "\nnull\n")

    def test_cut_inside_a_multibyte_character(self):
        with ScriptedNode(default=Reply(200, b"null")) as node:
            group_id = "g" * 15 + "é"  # 17 bytes: the cut splits the é
            result = run("-n", node.url, "group", "join", group_id)
            self.assertEqual(result.stdout, "✅ 已加入群组: ".encode() + b"g" * 15 + b"\xc3...\nnull\n")


class RawBodies(unittest.TestCase):
    def test_bodies_that_are_not_json_are_shown_as_they_came(self):
        cases = [
            (b"", "📋 A2A Tasks\n\n"),
            (b"<html>oops</html>\n", "📋 A2A Tasks\n<html>oops</html>\n\n"),
            (b'{"a":1} {"b":2}', '📋 A2A Tasks\n{"a":1} {"b":2}\n'),
            (b'{"a":1}\n', '📋 A2A Tasks\n{\n  "a": 1\n}\n'),
            (b"1e400", "📋 A2A Tasks\n1e400\n"),
        ]
        for body, expected in cases:
            with self.subTest(body=body), ScriptedNode(default=Reply(200, body)) as node:
                result = run("-n", node.url, "a2a", "task-list")
                self.assertEqual((result.out, result.err, result.status), (expected, "", 0))


RULE = "─" * 36


class Layouts(unittest.TestCase):
    COMMANDS = [(["status"], "/api/v1/status"), (["identity", "show"], "/api/v1/identity"),
                (["peer", "list"], "/api/v1/peers"), (["group", "list"], "/api/v1/group/list")]

    def test_each_sends_one_plain_get(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            for args, target in self.COMMANDS:
                with self.subTest(args=args):
                    node.requests.clear()
                    self.assertEqual(run("-n", node.url, *args, "extra").status, 0)
                    self.assertEqual([(r.method, r.target, r.body) for r in node.requests],
                                     [("GET", target, b"")])
                    self.assertEqual(sorted(n.lower() for n in node.requests[0].header_names),
                                     GET_HEADERS)

    def test_non_200_reply_prints_no_layout(self):
        with ScriptedNode(default=Reply(503, b"busy")) as node:
            for args, _ in self.COMMANDS:
                with self.subTest(args=args):
                    result = run("-n", node.url, *args)
                    self.assertEqual((result.out, result.err, result.status),
                                     ("", "❌ API 错误 (HTTP 503): busy\n", 1))

    def show(self, args, body):
        with ScriptedNode(default=Reply(200, body)) as node:
            result = run("-n", node.url, *args)
        self.assertEqual((result.err, result.status), ("", 0))
        return result.out

    def test_status(self):
        full = (b'{"status":"running","uptime":3725,"peer_count":3,"group_count":2,'
                b'"dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":1000000},'
                b'"timestamp":1,"mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2}}')
        cases = [
            (full, ["running", "1h2m", "3", "2", "Put=12  Get=40  Query=1e+06",
                    "总计=7  存储=5  拉取=2"]),
            (b"", ["", "0s", "0", "0", "Put=<nil>  Get=<nil>  Query=<nil>", None]),
            (b'{"uptime":12.5,"mail_stats":{},"dht_stats":{"PutCount":"x","putcount":1}}',
             ["", "0s", "0", "0", "Put=x  Get=<nil>  Query=<nil>", "总计=0  存储=0  拉取=0"]),
            (b'{"STATUS":"up","Uptime":-5,"mail_stats":null,"dht_stats":[1]}',
             ["up", "-5s", "0", "0", "Put=<nil>  Get=<nil>  Query=<nil>", None]),
        ]
        for body, (state, uptime, peers, groups, dht, mail) in cases:
            with self.subTest(body=body):
                expected = ("🪽 WYR Node Status\n" + RULE + "\n"
                            f"  状态:     {state}\n  运行时间: {uptime}\n"
                            f"  连接节点: {peers}\n  群组:     {groups}\n  DHT:      {dht}\n")
                if mail is not None:
                    expected += f"  邮箱:     {mail}\n"
                self.assertEqual(self.show(["status", "extra", "words"], body), expected)

    def test_identity(self):
        head = "🪽 WYR Node Identity\n" + RULE + "\n"
        cases = [
            (b'{"did":"D","peer_id":"P","name":"N","capabilities":["a/b","c"]}',
             head + "  DID:    D\n  PeerID: P\n  Name:   N\n  能力:   a/b, c\n"),
            (b'{"did":"D","capabilities":[]}', head + "  DID:    D\n  PeerID: \n  Name:   \n"),
            (b"not json", head + "  DID:    \n  PeerID: \n  Name:   \n"),
            (b'{"capabilities":[1,"x"]}', head + "  DID:    \n  PeerID: \n  Name:   \n  能力:   , x\n"),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(self.show(["identity", "show"], body), expected)

    def test_peer_list(self):
        head = "🔗 Connected Peers ({})\n" + RULE + "\n"
        cases = [
            (b'{"count":0,"peers":[]}', head.format(0) + "  (无连接)\n"),
            (b'{"count":0,"peers":["A","B"]}', head.format(0) + "  (无连接)\n  [1] A\n  [2] B\n"),
            (b'{"count":3}', head.format(3)),
            (b'{"count":1,"peers":["' + b"p" * 25 + b'"]}',
             head.format(1) + "  [1] " + "p" * 24 + "...\n"),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(self.show(["peer", "list"], body), expected)

    def test_group_list(self):
        head = "👥 Groups ({})\n" + RULE + "\n"
        cases = [
            (b"[]", head.format(0) + "  (无群组)\n"),
            (b'{"group_id":"G"}', head.format(0) + "  (无群组)\n"),
            (b'[{"group_id":"G1","name":"one","members":3},'
             b'{"group_id":"' + b"g" * 17 + b'","name":"two","members":2.5}, 7]',
             head.format(3) + "  [1] one (ID: G1, 成员: 3)\n"
             "  [2] two (ID: " + "g" * 16 + "..., 成员: 0)\n  [3]  (ID: , 成员: 0)\n"),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                self.assertEqual(self.show(["group", "list"], body), expected)


class NodeAddress(unittest.TestCase):
    def test_address_forms(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            cases = [
                (["-n", f"127.0.0.1:{node.port}", "a2a", "card"], "/api/v1/a2a/card"),
                (["a2a", "card", "--node", node.url + "/"], "//api/v1/a2a/card"),
                (["--node=" + node.url, "a2a", "card"], "/api/v1/a2a/card"),
            ]
            for args, target in cases:
                with self.subTest(args=args):
                    node.requests.clear()
                    result = run(*args)
                    self.assertEqual(result.status, 0, result.err)
                    self.assertEqual([r.target for r in node.requests], [target])

    def test_upper_case_scheme_is_not_a_scheme(self):
        result = run("-n", f"HTTP://127.0.0.1:{free_port()}", "status")
        self.assertEqual(result.status, 1)
        self.assertTrue(result.err.startswith("❌ 连接失败: "), result.err)
        self.assertIn('"http://HTTP://127.0.0.1:', result.err)

    def test_empty_address_fails_to_connect(self):
        result = run("-n", "", "status")
        self.assertEqual((result.out, result.status), ("", 1))
        self.assertTrue(result.err.startswith('❌ 连接失败: Get "http:///api/v1/status": '),
                        result.err)


if __name__ == "__main__":
    unittest.main()
