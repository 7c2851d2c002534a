"""Odd bodies in a reply of status 200: each is shown by the command's lenient
rendering, never a crash or a hang. Nodes that break the exchange itself, and
the hostile bodies of the fault matrix (too deep, invalid UTF-8, 200 MB),
are in test_fault_matrix."""

import unittest

from client_support import RawNode
from harness import run

RULE = "─" * 36


def reply(body, extra=b""):
    return (b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\nConnection: close\r\n" + extra + b"\r\n" + body)


class HostileBodies(unittest.TestCase):
    def show(self, args, body):
        with RawNode(reply(body)) as node:
            result = run("-n", node.url, *args, timeout=30)
        self.assertEqual((result.err, result.status), ("", 0))
        return result.stdout

    def test_pretty_output_falls_back_or_repairs(self):
        cases = [
            (b"[" * 10000 + b"]" * 10000, None),
            (b'{"n":1e400}', b'{"n":1e400}\n'),
            (b'{"n":' + b"9" * 400 + b"}", b'{"n":' + b"9" * 400 + b"}\n"),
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
