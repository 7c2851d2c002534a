"""Shared pieces of the end-to-end suite: running the real binary and a
scripted node that answers from a table and records every request byte."""

import http.server
import os
import socket
import socketserver
import subprocess
import threading
from dataclasses import dataclass, field

VIRAVI = os.environ.get("VIRAVI_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "cmd", "viravi", "viravi")
# A cross build's program (CTest says so) runs under qemu's user-mode
# emulation, which the kernel starts for it (binfmt_misc).
EMULATED = os.environ.get("E2E_EMULATED") == "1"

# Proxy settings of the machine running the tests must not leak into runs
# that do not ask for them.
_PROXY_VARS = ("HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "http_proxy",
               "https_proxy", "no_proxy", "ALL_PROXY", "all_proxy",
               "REQUEST_METHOD")


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    status: int

    @property
    def out(self):
        return self.stdout.decode("utf-8", "surrogateescape")

    @property
    def err(self):
        return self.stderr.decode("utf-8", "surrogateescape")


def clean_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k not in _PROXY_VARS}
    env.update(extra or {})
    return env


# In the sanitizer build (scripts/sanitize.sh) a report ends viravi with this
# status; whatever a test expects, such a run is a failure of its own.
SANITIZER_EXIT_STATUS = 86
_SANITIZER_SUMMARIES = (b"SUMMARY: AddressSanitizer", b"SUMMARY: LeakSanitizer",
                        b"SUMMARY: UndefinedBehaviorSanitizer")


def check_no_sanitizer_report(status, stderr):
    """Fails when a sanitizer reported on this run (only the sanitizer build
    can): a test expecting status 1 must not pass on a crash."""
    if status == SANITIZER_EXIT_STATUS or any(s in stderr for s in _SANITIZER_SUMMARIES):
        raise AssertionError("sanitizer report:\n" + stderr.decode("utf-8", "replace"))


def run(*args, env=None, timeout=60, stdin=subprocess.DEVNULL):
    """Runs viravi with the given arguments (str or bytes) and captures everything."""
    proc = subprocess.run([VIRAVI, *args], stdin=stdin, capture_output=True,
                          env=clean_env(env), timeout=timeout)
    check_no_sanitizer_report(proc.returncode, proc.stderr)
    return Result(proc.stdout, proc.stderr, proc.returncode)


@dataclass
class Request:
    method: str
    target: str            # path and query exactly as sent
    header_names: list     # in the order they arrived
    headers: dict          # lower-case name -> value (last wins)
    body: bytes
    version: str = "HTTP/1.1"


@dataclass
class Reply:
    status: int = 200
    body: bytes = b""
    headers: list = field(default_factory=list)  # extra (name, value) pairs


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # keep test output clean
        pass

    def _serve(self):
        names = [k for k, _ in self.headers.items()]
        headers = {k.lower(): v for k, v in self.headers.items()}
        length = int(headers.get("content-length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        # The target as it stood on the request line: http.server folds a
        # leading "//" of self.path into "/", which would hide what was sent.
        parts = self.requestline.split()
        target = parts[1] if len(parts) >= 2 else self.path
        request = Request(self.command, target, names, headers, body,
                          self.request_version)
        node = self.server.node
        node.requests.append(request)
        reply = node.reply_for(request)
        if callable(reply):
            reply(self)
            return
        self.send_response_only(reply.status)
        extra = {name.lower() for name, _ in reply.headers}
        for name, value in reply.headers:
            self.send_header(name, value)
        if "content-length" not in extra:
            self.send_header("Content-Length", str(len(reply.body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply.body)
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = _serve


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class ScriptedNode:
    """A node on `host` (127.0.0.1 unless another loopback address is asked
    for) that answers each path from `routes` (path without query -> Reply or
    a callable taking the handler) and records requests. Unknown paths get
    404 with an empty body. With `tls` (an ssl.SSLContext for the server
    side) it speaks HTTPS."""

    def __init__(self, routes=None, default=None, tls=None, host="127.0.0.1"):
        self.routes = dict(routes or {})
        self.default = default
        self.requests = []
        self.host = host
        self._server = _Server((host, 0), _Handler)
        self._server.node = self
        self.scheme = "https" if tls else "http"
        if tls:
            self._server.socket = tls.wrap_socket(self._server.socket,
                                                  server_side=True)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        daemon=True)

    @property
    def port(self):
        return self._server.server_address[1]

    @property
    def url(self):
        return f"{self.scheme}://{self.host}:{self.port}"

    def reply_for(self, request):
        path = request.target.split("?", 1)[0]
        if path in self.routes:
            return self.routes[path]
        if self.default is not None:
            return self.default
        return Reply(404, b"")

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()


def free_port():
    """A loopback port that nothing listens on (for connection-refused cases)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StalledNode:
    """Listens and never accepts: the kernel completes the connection, and
    no answer ever comes."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.url = f"http://127.0.0.1:{self.sock.getsockname()[1]}"

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
