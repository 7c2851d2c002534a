"""A broken or hostile node against viravi's memory and its reading of
replies: gzip bombs, bodies without end, huge flat objects and arrays of
empty containers, lengths that do not say where a body ends, and legitimate
bodies too large for the memory the process may have.

Each row runs the real binary under an address-space limit (RLIMIT_AS, what
`ulimit -v` sets), reads its standard output as it comes (a digest, never the
whole output), and takes the run's peak resident memory from its own
resource usage (wait4). The node streams every body from a generator, so no
body is ever held by this process either: its memory at the start of a run
counts towards the run's peak.

A failure is one line on standard error, nothing on standard output, status
1, no signal; a legitimate reply shows its layout in memory near the body's
size. Under AddressSanitizer (the sanitizer build) no address-space limit can
be set, since its shadow memory reserves terabytes, nor under qemu's
user-mode emulation (a cross build), where it would bound the emulator:
runs there go without one and without the memory bounds, and the rows whose
outcome is memory running out are skipped.
"""

import hashlib
import os
import resource
import struct
import subprocess
import threading
import unittest
import zlib
from dataclasses import dataclass

from client_support import RawNode
from harness import EMULATED, VIRAVI, check_no_sanitizer_report, clean_env

MiB = 1 << 20
LIMIT = 256 * MiB  # the most a reply body may hold, as sent and as decoded
TOO_LARGE = f"reply body too large: more than {LIMIT} bytes"
RULE = "─" * 36
SANITIZED = "ASAN_OPTIONS" in os.environ
NO_RLIMIT_UNDER_ASAN = "AddressSanitizer reserves terabytes of address space; no RLIMIT_AS fits"
# Under qemu's user-mode emulation the limit would bound the emulator, which
# reserves a 32-bit guest's whole 4 GiB up front, and its resident memory
# counts with the program's; nor can qemu 7.2 bound the guest's own address
# space that tightly (QEMU_RESERVED_VA of that size stops it at an assertion).
NO_RLIMIT_UNDER_EMULATION = "under emulation an RLIMIT_AS bounds qemu, not the program"
# Runs without an address-space limit, and so without memory bounds.
UNBOUNDED = SANITIZED or EMULATED

# What a run may hold beyond what the row allows it: the program's code and
# libraries, and this interpreter's pages, which a child counts until exec.
SLACK = 64 * MiB


@dataclass
class Outcome:
    stdout_size: int
    stdout_digest: str
    stdout_start: bytes
    stderr: str
    status: int
    peak: int  # bytes


def run_limited(args, address_space, timeout=120):
    """Runs viravi with `args` under an address-space limit of that many
    bytes (none under AddressSanitizer)."""
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))

    proc = subprocess.Popen([VIRAVI, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=clean_env(),
                            preexec_fn=None if UNBOUNDED else limit_memory)
    killed = []
    timer = threading.Timer(timeout, lambda: (killed.append(True), proc.kill()))
    timer.start()
    errors = []
    reader = threading.Thread(target=lambda: errors.append(proc.stderr.read()))
    reader.start()
    digest, size, start = hashlib.sha256(), 0, b""
    try:
        while chunk := proc.stdout.read(MiB):
            digest.update(chunk)
            size += len(chunk)
            if len(start) < 4096:
                start += chunk[:4096 - len(start)]
        reader.join()
        _, wait_status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status = os.waitstatus_to_exitcode(wait_status)
    finally:
        timer.cancel()
        proc.stdout.close()
        proc.stderr.close()
    check_no_sanitizer_report(status, errors[0])
    if status < 0:
        raise AssertionError(f"ended by signal {-status}" +
                             (f" (killed after {timeout} s)" if killed else "") +
                             ": " + errors[0].decode("utf-8", "replace")[-2000:])
    return Outcome(size, digest.hexdigest(), start, errors[0].decode("utf-8", "surrogateescape"),
                   status, usage.ru_maxrss * 1024)


def digest_of(chunks):
    digest, size = hashlib.sha256(), 0
    for chunk in chunks:
        digest.update(chunk)
        size += len(chunk)
    return size, digest.hexdigest()


# ---- bodies, made as they are sent -----------------------------------------

def head(length=None, extra=b""):
    framing = (b"Content-Length: %d\r\n" % length) if length is not None else b""
    return b"HTTP/1.1 200 OK\r\n" + framing + extra + b"Connection: close\r\n\r\n"


def in_batches(items, per_batch=100_000):
    """Joins an iterable of byte strings into larger chunks."""
    batch = []
    for item in items:
        batch.append(item)
        if len(batch) == per_batch:
            yield b"".join(batch)
            batch = []
    yield b"".join(batch)


def gzip_bomb(mib):
    """One gzip member that inflates to `mib` MiB of zero bytes, a thousandth
    of that on the wire: a deflate segment of one MiB of zeros, flushed so
    that it stands alone, repeated."""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = bytes(MiB)
    segment = deflate.compress(zeros) + deflate.flush(zlib.Z_FULL_FLUSH)
    end = deflate.flush()
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(zeros, crc)
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff" + segment * mib + end +
            struct.pack("<II", crc, (mib * MiB) & 0xFFFFFFFF))


BOMB = gzip_bomb(1024)  # 1 GiB of zeros in about 1 MB


def bomb_reply():
    yield head(len(BOMB), b"Content-Encoding: gzip\r\n")
    for at in range(0, len(BOMB), MiB):
        yield BOMB[at:at + MiB]


def endless_chunked():
    yield b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    chunk = b"%x\r\n" % MiB + b" " * MiB + b"\r\n"
    while True:
        yield chunk


def endless_until_close():
    yield head()
    chunk = b" " * MiB
    while True:
        yield chunk


KEYS = 1_000_000
FLAT_STATUS = [b'{"status":"up","uptime":61,"peer_count":2,"group_count":1,',
               b'"dht_stats":{"PutCount":1,"GetCount":2,"QueryCount":1000000}}']


def flat_members():
    """Members of a flat object: 10^6 keys "k0000000" to "k0999999"."""
    return (b'"k%07d":%d,' % (i, i % 10) for i in range(KEYS))


def flat_object_reply():
    """The status with 10^6 members before its fields, about 14 MB, without
    a length: read until the node closes."""
    yield head()
    yield FLAT_STATUS[0]
    yield from in_batches(flat_members())
    yield FLAT_STATUS[1]


def flat_dht_value_parts():
    """A status whose DHT Put entry is an object of 10^6 members, sent in
    reverse key order, so that showing it means sorting them all."""
    members = (b'"k%07d":%d' % (i, i % 10) for i in reversed(range(KEYS)))
    yield b'{"status":"up","dht_stats":{"PutCount":{'
    yield from in_batches(b"," + m if i else m for i, m in enumerate(members))
    yield b"}}}"


FLAT_DHT_VALUE_SIZE = 12 * KEYS + (KEYS - 1) + len(b'{"status":"up","dht_stats":{"PutCount":{}}}')


def flat_dht_value_reply():
    yield head(FLAT_DHT_VALUE_SIZE)
    yield from flat_dht_value_parts()


def flat_dht_value_shown():
    yield (f"🪽 WYR Node Status\n{RULE}\n  状态:     up\n  运行时间: 0s\n  连接节点: 0\n"
           "  群组:     0\n  DHT:      Put=map[").encode()
    yield from in_batches(b" " + b"k%07d:%d" % (i, i % 10) if i else b"k0000000:0"
                          for i in range(KEYS))
    yield b"]  Get=<nil>  Query=<nil>\n"


EMPTIES = 5_000_000  # "[]," five million times: 15 MB


def empty_arrays_reply(opening=b"", closing=b""):
    size = len(opening) + 2 + 3 * EMPTIES - 1 + len(closing)
    yield head(size)
    yield opening + b"["
    yield from in_batches(b"[]," if i < EMPTIES - 1 else b"[]" for i in range(EMPTIES))
    yield b"]" + closing


def empty_groups_shown():
    yield f"👥 Groups ({EMPTIES})\n{RULE}\n".encode()
    yield from in_batches(b"  [%d]  (ID: , \xe6\x88\x90\xe5\x91\x98: 0)\n" % (i + 1)
                          for i in range(EMPTIES))


def empty_capabilities_shown():
    yield f"🪽 WYR Node Identity\n{RULE}\n  DID:    d\n  PeerID: \n  Name:   \n  能力:   ".encode()
    yield b", " * (EMPTIES - 1)
    yield b"\n"


GROUP = (b'{"group_id":"grp-%010d-0123456789","name":"team %010d","members":%d,'
         b'"created_at":1700000000}')
GROUPS = 1_960_000  # about 200 MB; every record has the same length


def group(i):
    return GROUP % (i, i, 10 + i % 50)


GROUPS_SIZE = 2 + GROUPS * (len(group(0)) + 1) - 1


def groups_reply():
    yield head(GROUPS_SIZE)
    yield b"["
    yield from in_batches((b"," if i else b"") + group(i) for i in range(GROUPS))
    yield b"]"


def groups_shown():
    yield f"👥 Groups ({GROUPS})\n{RULE}\n".encode()
    yield from in_batches(b"  [%d] team %010d (ID: grp-%010d-0..., \xe6\x88\x90\xe5\x91\x98: %d)\n"
                          % (i + 1, i, i, 10 + i % 50) for i in range(GROUPS))


def many_members_reply(mib):
    """A legitimate body of about `mib` MiB with a length: one object of
    twelve-byte members (the same key over and over, which is no fault),
    whose index of keys takes more room than the body to show."""
    batch = b'"k0000000":0,' * 100_000
    batches = mib * MiB // len(batch)
    yield head(2 + batches * len(batch) - 1)
    yield b"{"
    for i in range(batches):
        yield batch if i < batches - 1 else batch[:-1]
    yield b"}"


def status_summary(status="", uptime="0s", peers=0, groups=0, dht="Put=<nil>  Get=<nil>  Query=<nil>"):
    return (f"🪽 WYR Node Status\n{RULE}\n  状态:     {status}\n  运行时间: {uptime}\n"
            f"  连接节点: {peers}\n  群组:     {groups}\n  DHT:      {dht}\n").encode()


# ---- the suite ---------------------------------------------------------------

GET = ("status",)
POST = ("group", "join", "G1")


class HostileNode(unittest.TestCase):
    def fails(self, answer, leaves, reason, address_space, peak_bound=None):
        """Each leaf fails with one line, `<its prefix>读取响应失败: <reason>`."""
        prefixes = {"status": "❌ ", "group info": "❌ ", "group join": "❌ 加入失败: ",
                    "group send": "❌ 发送失败: "}
        with RawNode(answer) as node:
            for leaf in leaves:
                with self.subTest(leaf=" ".join(leaf)):
                    out = run_limited(["-n", node.url, *leaf], address_space)
                    prefix = prefixes[" ".join(leaf[:2]) if leaf[0] == "group" else leaf[0]]
                    self.assertEqual((out.stderr, out.status, out.stdout_size),
                                     (f"{prefix}读取响应失败: {reason}\n", 1, 0))
                    if peak_bound and not UNBOUNDED:
                        self.assertLess(out.peak, peak_bound)

    def shows(self, answer, leaf, shown, body_size, address_space):
        """The leaf shows what it should, in at most twice the body's size."""
        with RawNode(answer) as node:
            out = run_limited(["-n", node.url, *leaf], address_space)
        self.assertEqual((out.stderr, out.status), ("", 0))
        if isinstance(shown, bytes):
            self.assertEqual(out.stdout_start, shown)
        else:
            self.assertEqual((out.stdout_size, out.stdout_digest), digest_of(shown),
                             out.stdout_start[:300])
        if not UNBOUNDED:
            self.assertLess(out.peak, 2 * body_size + SLACK)

    def test_gzip_bomb_stops_at_the_limit(self):
        # 1 GiB behind 1 MB: the read ends once the decoded body would pass
        # the limit, never holding more than the limit.
        self.fails(bomb_reply, [GET, ("group", "info", "G1"), ("group", "send", "G1", "hi")],
                   TOO_LARGE, 3 * LIMIT, LIMIT + SLACK)

    def test_endless_bodies_stop_at_the_limit(self):
        for answer, leaf in ((endless_chunked, GET), (endless_until_close, POST)):
            with self.subTest(answer.__name__):
                self.fails(answer, [leaf], TOO_LARGE, 3 * LIMIT, LIMIT + SLACK)

    def test_lengths_that_do_not_say_where_the_body_ends(self):
        for length in (b"1e3", b"0x10", b"9223372036854775808", b"18446744073709551615",
                       b"100000000000000000000000"):
            with self.subTest(length=length):
                reply = b"HTTP/1.1 200 OK\r\nContent-Length: " + length + b"\r\n\r\n{}"
                self.fails(reply, [GET, POST], f'bad Content-Length "{length.decode()}"',
                           256 * MiB)

    def test_huge_flat_object(self):
        size = sum(map(len, FLAT_STATUS)) + sum(map(len, flat_members()))
        self.shows(flat_object_reply, GET,
                   status_summary("up", "1m1s", 2, 1, "Put=1  Get=2  Query=1e+06"), size,
                   4 * size + SLACK)

    def test_huge_flat_object_as_a_dht_value(self):
        self.shows(flat_dht_value_reply, GET, flat_dht_value_shown(), FLAT_DHT_VALUE_SIZE,
                   4 * FLAT_DHT_VALUE_SIZE + SLACK)

    def test_arrays_of_empty_containers(self):
        size = 3 * EMPTIES + 1
        self.shows(empty_arrays_reply, ("group", "list"), empty_groups_shown(), size,
                   4 * size + SLACK)
        answer = lambda: empty_arrays_reply(b'{"did":"d","capabilities":', b"}")  # noqa: E731
        self.shows(answer, ("identity", "show"), empty_capabilities_shown(), size,
                   4 * size + SLACK)

    def test_200_mb_of_groups(self):
        self.shows(groups_reply, ("group", "list"), groups_shown(), GROUPS_SIZE,
                   3 * GROUPS_SIZE + SLACK)
        self.shows(groups_reply, GET, status_summary(), GROUPS_SIZE, 3 * GROUPS_SIZE + SLACK)


@unittest.skipIf(SANITIZED, NO_RLIMIT_UNDER_ASAN)
@unittest.skipIf(EMULATED, NO_RLIMIT_UNDER_EMULATION)
class MemoryRunsOut(unittest.TestCase):
    """Bodies that are legitimate but need more memory than the process may
    have: one line that says so, nothing on standard output."""

    @classmethod
    def setUpClass(cls):
        cls.floor = cls.smallest_address_space()

    @staticmethod
    def smallest_address_space():
        """The least address space (in MiB steps) in which a run that shows
        a small reply succeeds: code, libraries and the engine."""
        with RawNode(head(2) + b"{}") as node:
            low, high = 1, 1024
            while low < high:
                middle = (low + high) // 2
                try:
                    succeeded = run_limited(["-n", node.url, "a2a", "task-list"],
                                            middle * MiB).status == 0
                except AssertionError:  # too little even to start
                    succeeded = False
                if succeeded:
                    high = middle
                else:
                    low = middle + 1
        return low * MiB

    def runs_out(self, answer, leaf, address_space, line):
        with RawNode(answer) as node:
            out = run_limited(["-n", node.url, *leaf], address_space)
        self.assertEqual((out.stderr, out.status, out.stdout_size), (line, 1, 0))

    def test_while_reading(self):
        self.runs_out(lambda: many_members_reply(64), ("a2a", "task-list"), self.floor + 16 * MiB,
                      "❌ 读取响应失败: out of memory\n")

    def test_while_showing(self):
        # The body fits; the index of its keys does not.
        self.runs_out(lambda: many_members_reply(64), ("a2a", "task-list"),
                      self.floor + 80 * MiB, "❌ 显示响应失败: out of memory\n")
        self.runs_out(flat_dht_value_reply, GET, self.floor + FLAT_DHT_VALUE_SIZE + 2 * MiB,
                      "❌ 显示响应失败: out of memory\n")


if __name__ == "__main__":
    unittest.main()
