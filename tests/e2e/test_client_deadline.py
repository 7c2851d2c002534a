"""The 30-second deadline of a POST, against a node that stalls before its
reply headers, one that stalls in the middle of the body and one whose gzip
body keeps coming, decoded as it comes. The runs go side by side, so the
module takes about 30 seconds."""

import subprocess
import threading
import time
import unittest
import zlib

from harness import VIRAVI, ScriptedNode, clean_env


class PostDeadline(unittest.TestCase):
    def setUp(self):
        self.release = threading.Event()
        self.addCleanup(self.release.set)

    def never_answer(self, handler):
        self.release.wait(60)

    def answer_half(self, handler):
        handler.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":")
        handler.wfile.flush()
        self.release.wait(60)
        handler.close_connection = True

    def trickle_gzip(self, handler):
        handler.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                            b"Connection: close\r\n\r\n")
        gzip = zlib.compressobj(6, zlib.DEFLATED, 31)
        handler.wfile.write(gzip.compress(b'{"items":[0'))
        while not self.release.wait(0.2):
            try:
                handler.wfile.write(gzip.compress(b",1" * 1000) + gzip.flush(zlib.Z_SYNC_FLUSH))
                handler.wfile.flush()
            except OSError:
                break
        handler.close_connection = True

    def test_deadline_ends_the_exchange_or_the_read(self):
        with ScriptedNode(default=self.never_answer) as silent, \
                ScriptedNode(default=self.answer_half) as slow, \
                ScriptedNode(default=self.trickle_gzip) as gzipped:
            start = time.monotonic()
            runs = [subprocess.Popen([VIRAVI, "-n", node.url, "group", "join", "G1"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=clean_env())
                    for node in (silent, slow, gzipped)]
            outcomes = [run.communicate(timeout=90) for run in runs]
            waited = time.monotonic() - start
            self.release.set()
        (silent_out, silent_err), (slow_out, slow_err), (gzip_out, gzip_err) = outcomes
        self.assertEqual(silent_err.decode(),
                         f'❌ 加入失败: 请求失败: Post "{silent.url}/api/v1/group/join": '
                         "context deadline exceeded\n")
        self.assertEqual(slow_err.decode(), "❌ 加入失败: 读取响应失败: context deadline exceeded\n")
        self.assertEqual(gzip_err.decode(), "❌ 加入失败: 读取响应失败: context deadline exceeded\n")
        self.assertEqual((silent_out, slow_out, gzip_out), (b"", b"", b""))
        self.assertEqual([run.returncode for run in runs], [1, 1, 1])
        # The deadline is not cut short (an upper bound is the timeout above).
        self.assertGreaterEqual(waited, 29.5)


if __name__ == "__main__":
    unittest.main()
