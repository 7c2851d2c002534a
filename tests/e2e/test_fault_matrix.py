"""The node client against nodes that fail it, as one table. Each row is a
small loopback fixture that misbehaves in one way, and the exact outcome of
a GET leaf (`status`) and a POST leaf (`group join G1`) against it; for
hostile bodies that are no failure, of a leaf that pretty-prints
(`a2a task-list`) and of one with a layout of its own (`status`).

Every run names a node address that carries a password (user:secret@), which
must never show: the address reads "user:***@" wherever a message names it.
A failure is exactly one failure line on standard error (so no crash report
either), nothing on standard output and exit status 1; every run has a
timeout, so a hang fails the row.

Not repeated here: the 30-second POST deadline (test_client_deadline, slow by
nature); a reply head that starts and then stalls, which only the deadlines
end (node_client_test, with short limits). A head that keeps growing is
cut by the size limit on reply headers, below.
"""

import contextlib
import gzip
import hashlib
import resource
import subprocess
import threading
import unittest
from dataclasses import dataclass, field

from client_support import HAVE_OPENSSL, ForwardProxy, RawNode, RefusingPort, TestPki
from harness import VIRAVI, Reply, ScriptedNode, clean_env

GET = ("status",)
POST = ("group", "join", "G1")
PRETTY = ("a2a", "task-list")
LAYOUT = ("status",)
PATHS = {GET: "/api/v1/status", POST: "/api/v1/group/join"}

PASSWORD = "secret"
RULE = "─" * 36
TASKS = "📋 A2A Tasks\n"
MiB = 1 << 20


def with_password(url):
    """The address to run with and the address as messages show it."""
    scheme, rest = url.split("://", 1)
    return f"{scheme}://user:{PASSWORD}@{rest}", f"{scheme}://user:***@{rest}"


@dataclass
class Node:
    """A fixture as a row sees it: the --node value, the names the expected
    texts may use ({shown} and fixture specifics such as {port}), the
    environment of the run, the most file descriptors it may have open and,
    when the server records them, the requests that reached it."""
    address: str
    values: dict
    env: dict = field(default_factory=dict)
    requests: list = None
    descriptors: int = None


# ---- fixtures --------------------------------------------------------------

@contextlib.contextmanager
def nothing_listens():
    with RefusingPort() as closed:
        address, shown = with_password(f"http://127.0.0.1:{closed.port}")
        yield Node(address, {"shown": shown, "port": closed.port})


@contextlib.contextmanager
def no_server(url):
    address, shown = with_password(url)
    yield Node(address, {"shown": shown})


@contextlib.contextmanager
def raw(answer, reset=False):
    with RawNode(answer, reset) as node:
        address, shown = with_password(node.url)
        yield Node(address, {"shown": shown})


@contextlib.contextmanager
def scripted(reply):
    with ScriptedNode(default=reply) as node:
        address, shown = with_password(node.url)
        yield Node(address, {"shown": shown}, requests=node.requests)


@contextlib.contextmanager
def redirect_to_nothing():
    with RefusingPort() as closed:
        target = f"http://127.0.0.1:{closed.port}/next"
        with scripted(Reply(307, b"", [("Location", target)])) as node:
            node.values.update(target=target, port=closed.port)
            yield node


@contextlib.contextmanager
def tls(certificate, trusted):
    """A TLS node with one of the PKI's certificates ("server", "stranger" or
    "expired"), trusting the PKI's CA or only the system's roots."""
    pki = Matrix.pki
    if pki is None:
        raise unittest.SkipTest("needs the openssl command")
    which = pki.issue_expired() if certificate == "expired" else getattr(pki, certificate)
    with ScriptedNode(default=Reply(200, b"{}"), tls=pki.server_context(which)) as node:
        address, shown = with_password(node.url)
        env = ({"SSL_CERT_FILE": pki.ca_file} if trusted else
               {"SSL_CERT_FILE": "/etc/ssl/certs/ca-certificates.crt",
                "SSL_CERT_DIR": "/etc/ssl/certs"})
        yield Node(address, {"shown": shown}, env, node.requests)


@contextlib.contextmanager
def no_descriptor_left():
    """A node the run cannot even make a socket for: the three standard
    streams fill all but one descriptor, and opening the engine takes it for
    a moment."""
    with open(VIRAVI, "rb") as program:
        if b"__ubsan_handle" in program.read():
            # Its checks probe memory through a pipe of their own, and with
            # no descriptor left take every probed object for a bad one.
            raise unittest.SkipTest("a sanitizer build needs descriptors of its own")
    with scripted(Reply(200, b"{}")) as node:
        node.descriptors = 4
        node.values["port"] = node.address.rsplit(":", 1)[1]
        yield node


@contextlib.contextmanager
def through_proxy(address, proxy_certificate=None, node_certificate="server"):
    """`address` ({port}: a TLS node's with `node_certificate`) reached
    through a forward proxy, an https one with `proxy_certificate` ("server"
    or "stranger", signed by the trusted CA, or "untrusted", a CA of its
    own). The proxy relays everything to loopback, so the node's host name
    need not resolve."""
    pki = Matrix.pki
    if pki is None:
        raise unittest.SkipTest("needs the openssl command")
    untrusted = Matrix.untrusted_pki
    proxy_tls = None
    if proxy_certificate:
        proxy_tls = (untrusted.server_context() if proxy_certificate == "untrusted" else
                     pki.server_context(getattr(pki, proxy_certificate)))
    with ScriptedNode(default=Reply(200, b"{}"),
                      tls=pki.server_context(getattr(pki, node_certificate))) as node, \
            ForwardProxy(tls=proxy_tls) as proxy:
        address, shown = with_password(address.format(port=node.port))
        variable = "HTTPS_PROXY" if address.startswith("https:") else "HTTP_PROXY"
        yield Node(address, {"shown": shown}, {variable: proxy.url, "SSL_CERT_FILE": pki.ca_file},
                   node.requests)


@contextlib.contextmanager
def proxy_refusing_connect(status):
    """An https node reached through a proxy that refuses to open tunnels;
    node.test never resolves, so only the proxy can be reached."""
    refusal = f"HTTP/1.1 {status} No Tunnels\r\nContent-Length: 7\r\n\r\nno way\n".encode()
    with RawNode(refusal if status else b"", reset=not status) as proxy:
        address, shown = with_password("https://node.test:4443")
        yield Node(address, {"shown": shown}, {"HTTPS_PROXY": proxy.url})


# ---- answers ---------------------------------------------------------------

def ok(body, *headers):
    return (b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n" +
            b"".join(h + b"\r\n" for h in headers) + b"Connection: close\r\n\r\n" + body)


def endless_head():
    """A status line, then 128-byte header lines for as long as anyone reads."""
    yield b"HTTP/1.1 200 OK\r\n"
    line = b"X-Filler: " + b"f" * 116 + b"\r\n"
    while True:
        yield line * 64


GZIPPED = gzip.compress(b'{"a":1}' * 100)

# The object and 10000 arrays in it: one level more than a body may have.
DEEP = b'{"status":"up","tasks":' + b"[" * 10000 + b"]" * 10000 + b"}"
BAD_UTF8 = b'{"status":"up\xff\xfe","tasks":["p\xc3(","\xed\xa0\x80","\\ud800"]}'
BAD_UTF8_SHOWN = ('{\n  "status": "up\ufffd\ufffd",\n  "tasks": [\n    "p\ufffd(",\n'
                  '    "\ufffd\ufffd\ufffd",\n    "\ufffd"\n  ]\n}\n').encode()
STRAY_BYTE = b'{"status":"up"}\xff'

BIG_BLOB = 200 * 1000 * 1000


def big_body():
    """A 200 MB reply, made as it is sent: one long text among small members."""
    head = b'{"status":"up","uptime":61,"blob":"'
    yield (b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(head) + BIG_BLOB + 2).encode() +
           b"\r\nConnection: close\r\n\r\n" + head)
    yield from blob_chunks()
    yield b'"}'


def blob_chunks():
    """The long text's bytes: one MiB object over and over, so that even a
    list of them costs one MiB."""
    chunk = b"x" * MiB
    for _ in range(BIG_BLOB // MiB):
        yield chunk
    yield b"x" * (BIG_BLOB % MiB)


def big_pretty():
    yield TASKS.encode() + b'{\n  "blob": "'
    yield from blob_chunks()
    yield b'",\n  "status": "up",\n  "uptime": 61\n}\n'


def summary(status="", uptime="0s"):
    return (f"🪽 WYR Node Status\n{RULE}\n  状态:     {status}\n  运行时间: {uptime}\n"
            "  连接节点: 0\n  群组:     0\n  DHT:      Put=<nil>  Get=<nil>  Query=<nil>\n").encode()


# ---- rows ------------------------------------------------------------------

@dataclass
class Fails:
    """A GET and a POST both fail at `step` ("parse", "exchange", "read" or
    "status") for `reason`. Messages name `shown` (by default the node
    address with the leaf's path) as the address of the exchange."""
    name: str
    fixture: object
    step: str
    reason: str
    shown: str = "{shown}{path}"
    reached: bool = None  # whether any request may reach the node, when it records them
    memory_limit = None
    leaves = (GET, POST)

    def expect(self, leaf, values):
        post = leaf == POST
        values = dict(values, path=PATHS[leaf])
        shown, reason = self.shown.format(**values), self.reason.format(**values)
        text = {
            "parse": f'{"创建请求失败" if post else "连接失败"}: parse "{shown}": {reason}',
            "exchange": f'{"请求失败" if post else "连接失败"}: '
                        f'{"Post" if post else "Get"} "{shown}": {reason}',
            "read": f"读取响应失败: {reason}",
            "status": f"API 错误 {reason}",
        }[self.step]
        return [], ("❌ 加入失败: " if post else "❌ ") + text + "\n", 1


@dataclass
class Shows:
    """A reply that is no failure: what each leaf prints, as a list of byte
    chunks, and, when given, the most memory a run may take."""
    name: str
    fixture: object
    pretty: list
    layout: list
    memory_limit: int = None
    reached = None
    leaves = (PRETTY, LAYOUT)

    def expect(self, leaf, values):
        return (self.pretty if leaf == PRETTY else self.layout), "", 0


ROWS = [
    Fails("connection refused", nothing_listens, "exchange",
          "dial tcp 127.0.0.1:{port}: connect: connection refused"),
    Fails("host name that never resolves", lambda: no_server("http://nosuch.invalid:4002"),
          "exchange", "dial tcp: lookup nosuch.invalid: no such host"),
    Fails("address that does not parse", lambda: no_server("http://127.0.0.1:port"),
          "parse", 'invalid port ":port" after host'),
    Fails("reset before the status line", lambda: raw(b"", reset=True),
          "exchange", "read: connection reset by peer"),
    Fails("closed before the status line", lambda: raw(b""), "exchange", "EOF"),
    Fails("not HTTP at all", lambda: raw(b"hello there\r\n\r\n"),
          "exchange", "Received HTTP/0.9 when not allowed"),
    Fails("head that never ends", lambda: raw(endless_head),
          "exchange", "Too large response headers: 307217 > 307200"),
    Fails("two different Content-Length headers",
          lambda: raw(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}x"),
          "read", 'conflicting Content-Length headers: "2" and "3"'),
    Fails("header line without a colon",
          lambda: raw(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nNo colon here\r\n\r\n{}"),
          "exchange", "Header without colon"),
    Fails("Content-Length with a minus sign",
          lambda: raw(b"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n{}"),
          "read", "bad Content-Length"),
    Fails("Content-Length with a plus sign",
          lambda: raw(b"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\n{}xyz"),
          "read", "bad Content-Length"),
    Fails("reset after the headers",
          lambda: raw(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", reset=True),
          "read", "read: connection reset by peer"),
    Fails("reset in the middle of the body",
          lambda: raw(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"a":', reset=True),
          "read", "read: connection reset by peer"),
    Fails("body shorter than its Content-Length",
          lambda: raw(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"a":1}'),
          "read", "unexpected EOF"),
    Fails("chunked body cut short",
          lambda: raw(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{"a":'),
          "read", "unexpected EOF"),
    Fails("gzip that is not gzip",
          lambda: raw(ok(b"plain text, not gzip", b"Content-Encoding: gzip")),
          "read", "gzip: invalid header"),
    Fails("gzip cut short", lambda: raw(ok(GZIPPED[:-6], b"Content-Encoding: gzip")),
          "read", "unexpected EOF"),
    Fails("gzip with a wrong checksum",
          lambda: raw(ok(GZIPPED[:-8] + bytes(4) + GZIPPED[-4:], b"Content-Encoding: gzip")),
          "read", "gzip: invalid checksum"),
    Fails("gzip with corrupt data",
          lambda: raw(ok(GZIPPED[:10] + b"\xff" * 20 + GZIPPED[30:], b"Content-Encoding: gzip")),
          "read", "flate: corrupt input before offset 11"),
    Fails("status other than 200", lambda: scripted(Reply(500, b"node broke")),
          "status", "(HTTP 500): node broke"),
    Fails("redirect loop", lambda: scripted(Reply(307, b"", [("Location", "/again")])),
          "exchange", "stopped after 10 redirects", shown="/again"),
    Fails("redirect to an address nothing listens on", redirect_to_nothing, "exchange",
          "dial tcp 127.0.0.1:{port}: connect: connection refused", shown="{target}"),
    Fails("certificate of an untrusted CA", lambda: tls("server", trusted=False), "exchange",
          "tls: failed to verify certificate: SSL certificate problem: "
          "unable to get local issuer certificate", reached=False),
    Fails("certificate for another host", lambda: tls("stranger", trusted=True), "exchange",
          "tls: failed to verify certificate: SSL: no alternative certificate subject name "
          "matches target host name '127.0.0.1'", reached=False),
    Fails("expired certificate", lambda: tls("expired", trusted=True),
          "exchange", "tls: failed to verify certificate: SSL certificate problem: "
          "certificate has expired", reached=False),
    Fails("no descriptor left for the socket", no_descriptor_left, "exchange",
          "dial tcp 127.0.0.1:{port}: socket: too many open files", reached=False),
    # What fails on the way to the node through a proxy is told to be the
    # proxy's; the node's own failures through a tunnel are not.
    Fails("proxy answers 403 to CONNECT", lambda: proxy_refusing_connect(403),
          "exchange", "proxyconnect tcp: CONNECT tunnel failed, response 403"),
    Fails("proxy answers 405 to CONNECT", lambda: proxy_refusing_connect(405),
          "exchange", "proxyconnect tcp: CONNECT tunnel failed, response 405"),
    Fails("proxy resets the connection before it answers CONNECT",
          lambda: proxy_refusing_connect(None), "exchange",
          "proxyconnect tcp: read: connection reset by peer"),
    Fails("https proxy of an untrusted CA, to an https node",
          lambda: through_proxy("https://node.test:{port}", "untrusted"), "exchange",
          "proxyconnect tcp: tls: failed to verify certificate: SSL certificate problem: "
          "unable to get local issuer certificate", reached=False),
    Fails("https proxy of an untrusted CA, to an http node",
          lambda: through_proxy("http://node.test:{port}", "untrusted"), "exchange",
          "proxyconnect tcp: tls: failed to verify certificate: SSL certificate problem: "
          "unable to get local issuer certificate", reached=False),
    Fails("https proxy's certificate for another host",
          lambda: through_proxy("https://node.test:{port}", "stranger"), "exchange",
          "proxyconnect tcp: tls: failed to verify certificate: SSL: no alternative "
          "certificate subject name matches target host name '127.0.0.1'", reached=False),
    Fails("node's certificate for another host, through a tunnel",
          lambda: through_proxy("https://node.test:{port}", node_certificate="stranger"), "exchange",
          "tls: failed to verify certificate: SSL: no alternative certificate subject name "
          "matches target host name 'node.test'", reached=False),
    # Hostile bodies: the pretty output falls back to the body as it came
    # where it does not read as JSON, and a layout then shows empty fields.
    Shows("body nested 10001 levels deep", lambda: raw(ok(DEEP)),
          [TASKS.encode(), DEEP, b"\n"], [summary()]),
    Shows("invalid UTF-8 inside texts", lambda: raw(ok(BAD_UTF8)),
          [TASKS.encode(), BAD_UTF8_SHOWN], [summary("up\ufffd\ufffd")]),
    Shows("invalid UTF-8 between tokens", lambda: raw(ok(STRAY_BYTE)),
          [TASKS.encode(), STRAY_BYTE, b"\n"], [summary()]),
    # The body is held whole, and a layout decodes it into values of its
    # own; the bound leaves room for a sanitizer's overhead on top, and still
    # catches a copy of the body per step or per token.
    Shows("body of 200 MB", lambda: raw(big_body), list(big_pretty()), [summary("up", "1m1s")],
          memory_limit=5 * BIG_BLOB),
]


# ---- running ---------------------------------------------------------------

@dataclass
class Outcome:
    stdout_size: int
    stdout_digest: str
    stdout_start: bytes  # the first MiB, enough to show what went wrong
    stderr: str
    status: int
    peak_memory: int     # most resident memory of any run so far, in bytes


def run_streamed(args, env, timeout, descriptors=None):
    """Runs viravi and digests its standard output as it comes, so that a
    200 MB output never sits in this process (whose memory at the start of
    a run counts towards the run's own peak)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

    proc = subprocess.Popen([VIRAVI, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=clean_env(env),
                            preexec_fn=limit if descriptors else None)
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    errors = []
    reader = threading.Thread(target=lambda: errors.append(proc.stderr.read()))
    reader.start()
    digest, size, start = hashlib.sha256(), 0, b""
    try:
        while chunk := proc.stdout.read(MiB):
            digest.update(chunk)
            size += len(chunk)
            if len(start) < MiB:
                start += chunk[:MiB - len(start)]
        reader.join()
        status = proc.wait()
    finally:
        timer.cancel()
        proc.stdout.close()
        proc.stderr.close()
    if timer.finished.is_set() and status < 0:
        raise AssertionError(f"no end within {timeout} s")
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    return Outcome(size, digest.hexdigest(), start,
                   errors[0].decode("utf-8", "surrogateescape"), status, peak)


def digest_of(chunks):
    digest, size = hashlib.sha256(), 0
    for chunk in chunks:
        digest.update(chunk)
        size += len(chunk)
    return size, digest.hexdigest()


class Matrix(unittest.TestCase):
    pki = untrusted_pki = None

    @classmethod
    def setUpClass(cls):
        if HAVE_OPENSSL:
            cls.pki = TestPki()
            cls.untrusted_pki = TestPki("untrusted test CA")

    @classmethod
    def tearDownClass(cls):
        for pki in (cls.pki, cls.untrusted_pki):
            if pki:
                pki.close()

    def test_each_row(self):
        for row in ROWS:
            with self.subTest(row.name), row.fixture() as node:
                for leaf in row.leaves:
                    with self.subTest(leaf=" ".join(leaf)):
                        self.check(row, node, leaf)
                if row.reached is False:
                    self.assertEqual(node.requests, [])

    def check(self, row, node, leaf):
        chunks, stderr, status = row.expect(leaf, node.values)
        expected = b"".join(chunks) if sum(map(len, chunks)) <= MiB else None
        result = run_streamed(["-n", node.address, *leaf], node.env,
                              timeout=600 if row.memory_limit else 60,
                              descriptors=node.descriptors)
        if expected is not None:
            self.assertEqual(result.stdout_start, expected)
        else:
            self.assertEqual((result.stdout_size, result.stdout_digest), digest_of(chunks),
                             result.stdout_start[:200])
        self.assertEqual((result.stderr, result.status), (stderr, status))
        self.assertNotIn(PASSWORD, result.stderr)
        self.assertNotIn(PASSWORD.encode(), result.stdout_start)
        if row.memory_limit:
            self.assertLess(result.peak_memory, row.memory_limit)


if __name__ == "__main__":
    unittest.main()
