"""A node that breaks the protocol or sends hostile bodies: every case ends in
the command's failure line or its lenient rendering, never a crash or a hang."""

import socket
import struct
import threading
import unittest

from harness import run

RULE = "─" * 36


class RawNode:
    """Answers every connection with fixed bytes, then closes it, with a reset
    (RST) instead of an orderly close when `reset` is set."""

    def __init__(self, answer, reset=False):
        self.answer = answer
        self.reset = reset
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.url = f"http://127.0.0.1:{self.sock.getsockname()[1]}"
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                if self.answer:
                    conn.sendall(self.answer)
                if self.reset:
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                    struct.pack("ii", 1, 0))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()


def reply(body, extra=b""):
    return (b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\nConnection: close\r\n" + extra + b"\r\n" + body)


class BrokenExchanges(unittest.TestCase):
    CASES = [
        ("reset before the status line", b"", True, "❌ 连接失败: "),
        ("not HTTP at all", b"hello there\r\n\r\n", False, "❌ 连接失败: "),
        ("reset in the middle of the body",
         b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":", True, "❌ 读取响应失败: "),
        ("body shorter than announced",
         b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":1}", False, "❌ 读取响应失败: "),
        ("two different Content-Length headers",
         b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x", False,
         "❌ 连接失败: "),
        ("chunked body cut short",
         b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":", False,
         "❌ 读取响应失败: "),
    ]

    def test_each_ends_in_one_failure_line(self):
        for name, answer, reset, prefix in self.CASES:
            with self.subTest(name), RawNode(answer, reset) as node:
                result = run("-n", node.url, "a2a", "card", timeout=30)
                self.assertEqual((result.out, result.status), ("", 1))
                self.assertTrue(result.err.startswith(prefix), result.err)
                self.assertEqual(result.err.count("\n"), 1, result.err)


class HostileBodies(unittest.TestCase):
    def show(self, args, body):
        with RawNode(reply(body)) as node:
            result = run("-n", node.url, *args, timeout=30)
        self.assertEqual((result.err, result.status), ("", 0))
        return result.stdout

    def test_pretty_output_falls_back_or_repairs(self):
        deep = b"[" * 10001 + b"]" * 10001
        cases = [
            (deep, deep + b"\n"),
            (b"[" * 10000 + b"]" * 10000, None),
            (b'{"n":1e400}', b'{"n":1e400}\n'),
            (b'{"n":' + b"9" * 400 + b"}", b'{"n":' + b"9" * 400 + b"}\n"),
            (b'["\xff", "\\ud800"]', '[\n  "\ufffd",\n  "\ufffd"\n]\n'.encode()),
            (b'{"a":1', b'{"a":1\n'),
            (b"\xef\xbb\xbf{}", b"\xef\xbb\xbf{}\n"),
        ]
        for body, expected in cases:
            with self.subTest(body=body[:20]):
                out = self.show(["a2a", "task-list"], body)
                self.assertTrue(out.startswith("📋 A2A Tasks\n".encode()))
                if expected is None:  # 10000 levels still read: 9999 lines open, "[]", 9999 close
                    self.assertEqual(out.count(b"\n"), 1 + 9999 + 1 + 9999)
                else:
                    self.assertEqual(out[len("📋 A2A Tasks\n".encode()):], expected)

    def test_layouts_stay_lenient(self):
        for uptime in (b"1e400", b"9" * 30, b"-" + b"9" * 400):
            status = self.show(["status"], b'{"status":"up\xff","uptime":' + uptime +
                               b',"dht_stats":{"PutCount":1e999,"GetCount":2}}')
            self.assertIn("  状态:     up\ufffd\n  运行时间: 0s\n".encode(), status)
            self.assertIn(b"Put=<nil>  Get=2  Query=<nil>\n", status)
        peers = self.show(["peer", "list"], b'{"count":1,"peers":[{"x":1}]}')
        self.assertEqual(peers.decode(), f"🔗 Connected Peers (1)\n{RULE}\n  [1] \n")


if __name__ == "__main__":
    unittest.main()
