"""Text from the node on a real terminal: control characters that would clear
the screen, move the cursor, rewrite lines or set the title or clipboard are
shown as visible escapes, while the same commands through a pipe still give
every byte exactly as the node sent it."""

import errno
import json
import os
import select
import subprocess
import time
import tty
import unittest

from harness import VIRAVI, Reply, Result, ScriptedNode, clean_env, free_port

RULE = "─" * 36


def run_on(args, stdout_tty, stderr_tty, timeout=60):
    """Runs viravi with standard output and standard error each on a
    pseudo-terminal of its own or on a pipe. The terminals are in raw mode,
    so their line discipline hands the bytes on unchanged (no line feed
    turned into CR LF) and what is read here is what viravi wrote."""
    ends = {}
    for name, on_tty in (("stdout", stdout_tty), ("stderr", stderr_tty)):
        if on_tty:
            reader, writer = os.openpty()
            tty.setraw(writer)
        else:
            reader, writer = os.pipe()
        ends[name] = (reader, writer)
    proc = subprocess.Popen([VIRAVI, *args], stdin=subprocess.DEVNULL,
                            stdout=ends["stdout"][1], stderr=ends["stderr"][1],
                            env=clean_env())
    for _, writer in ends.values():
        os.close(writer)
    got = {name: bytearray() for name in ends}
    readers = {reader: name for name, (reader, _) in ends.items()}
    deadline = time.monotonic() + timeout
    try:
        while readers:
            ready, _, _ = select.select(list(readers), [], [],
                                        max(0, deadline - time.monotonic()))
            if not ready:
                raise TimeoutError(f"viravi {args} still writing after {timeout} s")
            for reader in ready:
                try:
                    data = os.read(reader, 65536)
                except OSError as e:
                    # A terminal whose other side is closed reports EIO
                    # once everything written to it has been read.
                    if e.errno != errno.EIO:
                        raise
                    data = b""
                if data:
                    got[readers[reader]] += data
                else:
                    os.close(reader)
                    del readers[reader]
    finally:
        for reader in readers:
            os.close(reader)
        if proc.poll() is None:
            proc.kill()
        status = proc.wait()
    return Result(bytes(got["stdout"]), bytes(got["stderr"]), status)


def raw(text):
    return text.encode("utf-8", "surrogateescape")


# Each piece of hostile text as the node sends it (raw bytes held in a str
# through surrogateescape) and as a terminal must show it.
HOSTILE = ("\x1b[2J\x1b]0;pwned\x07\x1b]52;c;cHduZWQ=\x07ok\rforged\b\x7f\u009b31m",
           r"\x1b[2J\x1b]0;pwned\x07\x1b]52;c;cHduZWQ=\x07ok\x0dforged\x08\x7f\u009b31m")
PIECES = {
    "h": HOSTILE,
    "p1": ("\x1b[2J\x1b[1;1H", r"\x1b[2J\x1b[1;1H"),
    # Shortened to 24 bytes, cut after the bell.
    "p2": ("12D3KooW\x1b]0;pwned\x07abcdef...", r"12D3KooW\x1b]0;pwned\x07abcdef..."),
    "p3": ("x" * 22 + "\u009b...", "x" * 22 + r"\u009b..."),
    "g": ("G\x1b[2J", r"G\x1b[2J"),
    # A body that is no JSON, with raw C1 bytes: CSI as a byte and as a
    # character, a bare CR, a CR LF that stays, and a UTF-8 character.
    "body": ("<pre>\x1b[2J\udc9b31m\u009b1m\rforged\x08\x7f\r\n状态 ok",
             r"<pre>\x1b[2J\x9b31m\u009b1m\x0dforged\x08\x7f" + "\r\n状态 ok"),
    # printJson escapes C0 controls itself but writes DEL and C1 as they are.
    "del_c1": ("\x7f\u009b2J", r"\x7f\u009b2J"),
}


def status_body():
    return json.dumps({"status": HOSTILE[0], "uptime": 3725, "peer_count": 3,
                       "group_count": 2, "dht_stats": {"PutCount": HOSTILE[0], "GetCount": 40,
                                                       "QueryCount": 1000000},
                       "mail_stats": {"total_messages": 7, "store_count": 5,
                                      "fetch_count": 2}}).encode()


# name, arguments, path, reply, standard output and standard error with
# {piece} standing for the raw or the shown form, exit status
CASES = [
    ("status layout", ["status"], "/api/v1/status", Reply(200, status_body()),
     "🪽 WYR Node Status\n" + RULE + "\n  状态:     {h}\n  运行时间: 1h2m\n  连接节点: 3\n"
     "  群组:     2\n  DHT:      Put={h}  Get=40  Query=1e+06\n"
     "  邮箱:     总计=7  存储=5  拉取=2\n", "", 0),
    ("identity layout", ["identity", "show"], "/api/v1/identity",
     Reply(200, json.dumps({"did": "did:wyr:" + HOSTILE[0], "peer_id": HOSTILE[0],
                            "name": HOSTILE[0],
                            "capabilities": [HOSTILE[0], "wyr/dht"]}).encode()),
     "🪽 WYR Node Identity\n" + RULE + "\n  DID:    did:wyr:{h}\n  PeerID: {h}\n  Name:   {h}\n"
     "  能力:   {h}, wyr/dht\n", "", 0),
    ("peer layout", ["peer", "list"], "/api/v1/peers",
     Reply(200, json.dumps({"count": 3, "peers": [
         "\x1b[2J\x1b[1;1H", "12D3KooW\x1b]0;pwned\x07abcdefghij", "x" * 22 + "\u009bzz"]}).encode()),
     "🔗 Connected Peers (3)\n" + RULE + "\n  [1] {p1}\n  [2] {p2}\n  [3] {p3}\n", "", 0),
    ("group layout", ["group", "list"], "/api/v1/group/list",
     Reply(200, json.dumps([{"group_id": "G\x1b[2J", "name": HOSTILE[0],
                             "members": 4}]).encode()),
     "👥 Groups (1)\n" + RULE + "\n  [1] {h} (ID: {g}, 成员: 4)\n", "", 0),
    ("body that is no JSON", ["group", "info", "G1"], "/api/v1/group/info",
     Reply(200, raw(PIECES["body"][0])), "{body}\n", "", 0),
    ("JSON body with DEL and C1", ["a2a", "card"], "/api/v1/a2a/card",
     Reply(200, b'{"note":"\\u001b[2J","name":"\\u007f\\u009b2J"}'),
     '🃏 AgentCard\n{{\n  "name": "{del_c1}",\n  "note": "\\u001b[2J"\n}}\n', "", 0),
    ("API error body", ["status"], "/api/v1/status", Reply(500, raw(PIECES["body"][0])),
     "", "❌ API 错误 (HTTP 500): {body}\n", 1),
]


def expected(template, shown):
    return raw(template.format(**{k: v[1 if shown else 0] for k, v in PIECES.items()}))


class HostileText(unittest.TestCase):
    def test_escaped_on_a_terminal_and_unchanged_through_a_pipe(self):
        for name, args, path, reply, out, err, status in CASES:
            with ScriptedNode({path: reply}) as node:
                for out_tty, err_tty in ((False, False), (True, True), (True, False),
                                         (False, True)):
                    with self.subTest(name, stdout_tty=out_tty, stderr_tty=err_tty):
                        result = run_on(["-n", node.url, *args], out_tty, err_tty)
                        self.assertEqual(result.stdout, expected(out, out_tty))
                        self.assertEqual(result.stderr, expected(err, err_tty))
                        self.assertEqual(result.status, status)

    def test_characters_split_between_writes(self):
        # The body is written in one go and passed on in slices of 16 KiB:
        # a C1 character, a CR LF and a UTF-8 character straddle slice
        # borders, and the CR at the very end meets the line feed written
        # after the body.
        body = (b"<" + b"a" * 16382 + b"\xc2\x9b" + b"b" * 16381 + b"\r\n" +
                b"c" * 16383 + "状".encode() + b"\x1b" * 20000 + b"\r")
        shown = (b"<" + b"a" * 16382 + rb"\u009b" + b"b" * 16381 + b"\r\n" +
                 b"c" * 16383 + "状".encode() + rb"\x1b" * 20000 + b"\r\n")
        with ScriptedNode({"/api/v1/group/info": Reply(200, body)}) as node:
            piped = run_on(["-n", node.url, "group", "info", "G1"], False, False)
            on_tty = run_on(["-n", node.url, "group", "info", "G1"], True, True)
        # Bytes compared one stream at a time: a failure then shows a short
        # excerpt instead of a diff of tuples holding 70 KB each.
        self.assertEqual(piped.stdout, body + b"\n")
        self.assertEqual(on_tty.stdout, shown)
        self.assertEqual((piped.stderr, piped.status, on_tty.stderr, on_tty.status),
                         (b"", 0, b"", 0))


class OwnTexts(unittest.TestCase):
    def test_same_on_a_terminal_as_through_a_pipe(self):
        # Help, completion scripts, parse errors and failure lines are
        # written by viravi itself and hold no control characters, so a
        # terminal sees them byte for byte as a pipe does.
        port = free_port()
        commands = [["--help"], ["help", "group"], ["a2a", "publish", "--help"],
                    ["completion", "bash"], ["completion", "zsh"], ["completion", "fish"],
                    ["completion", "powershell"], ["group", "join"], ["bogus"],
                    ["peer", "list", "--nope"], ["-n", f"127.0.0.1:{port}", "status"]]
        for args in commands:
            with self.subTest(args=args):
                piped = run_on(args, False, False)
                on_tty = run_on(args, True, True)
                self.assertEqual(on_tty, piped)
                self.assertTrue(piped.stdout or piped.stderr)


if __name__ == "__main__":
    unittest.main()
