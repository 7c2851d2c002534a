"""A scripted node to put behind real proxies and servers (haproxy, nghttpx,
squid): plain HTTP/1.1 on 127.0.0.1, one request per connection, and every
request it receives recorded whole. What it does with a request is chosen by
the first segment of the path, so one node serves every row of a module:
"/<behaviour>/api/v1/..." (see BEHAVIOURS); any other path gets the normal
answer, 200 with a small JSON body after the request body has been read.

What each behaviour shows is something only a scripted node can produce on
demand: an answer before the request body is read, a connection closed after
the request without an answer, a reply cut short."""

import json
import socket
import threading
import time

from accept_loop import AcceptLoop

MiB = 1 << 20

# 5 MB of JSON in one text value, so that the pretty form is the same bytes
# with a known frame around them.
LARGE_VALUE = "".join(f"{n:07d}," for n in range(5 * MiB // 8))
LARGE_BODY = json.dumps({"data": LARGE_VALUE}, separators=(",", ":")).encode()
LARGE_SHOWN = f'{{\n  "data": "{LARGE_VALUE}"\n}}\n'.encode()

OK_BODY = b'{"ok":true}'
CUT_LENGTH = 100_000


def _chunked(body, size=64 * 1024):
    for start in range(0, len(body), size):
        part = body[start:start + size]
        yield b"%x\r\n" % len(part) + part + b"\r\n"
    yield b"0\r\n\r\n"


def _head(status, fields):
    lines = [f"HTTP/1.1 {status}"] + [f"{name}: {value}" for name, value in fields]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def _json_head(extra):
    return _head("200 OK", [("Content-Type", "application/json"), *extra,
                            ("Connection", "close")])


class Request:
    def __init__(self, method, target, headers, body):
        self.method = method
        self.target = target
        self.headers = headers
        self.body = body

    @property
    def behaviour(self):
        first = self.target.split("/")[1] if self.target.startswith("/") else ""
        return first if first in BEHAVIOURS else "normal"


class BackendNode:
    """The node; `requests` lists every request received, in order, with
    its body as far as the behaviour read it."""

    def __init__(self):
        self.requests = []
        self._lock = threading.Lock()
        self._listener = AcceptLoop(self._answer, backlog=64, reuse_address=True)
        self.port = self._listener.port
        self._listener.start()

    def close(self):
        self._listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def mark(self):
        with self._lock:
            return len(self.requests)

    def requests_since(self, mark, settle=0.2):
        """The requests after `mark`, once none has arrived for `settle`
        seconds: a resent request would come after the command has ended."""
        seen = -1
        while True:
            with self._lock:
                count = len(self.requests)
            if count == seen:
                with self._lock:
                    return self.requests[mark:]
            seen = count
            time.sleep(settle)

    def _answer(self, connection):
        with connection:
            try:
                self._exchange(connection)
            except OSError:
                pass

    def _exchange(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                return
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0") or "0")
        request = Request(method, target, headers, body)
        with self._lock:
            self.requests.append(request)

        def read_body():
            while len(request.body) < length:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                request.body += chunk

        BEHAVIOURS.get(request.behaviour, _normal)(connection, read_body)


def _normal(connection, read_body):
    read_body()
    connection.sendall(_json_head([("Content-Length", len(OK_BODY))]) + OK_BODY)


def _early(connection, read_body):
    """Answers whole before reading the request body, then reads it."""
    connection.sendall(_json_head([("Content-Length", len(OK_BODY))]) + OK_BODY)
    read_body()


def _early_chunked(connection, read_body):
    connection.sendall(_json_head([("Transfer-Encoding", "chunked")]) +
                       b"".join(_chunked(OK_BODY)))
    read_body()


def _close_after_read(connection, read_body):
    """Reads the whole request, then closes without a word."""
    read_body()


def _large_length(connection, read_body):
    read_body()
    connection.sendall(_json_head([("Content-Length", len(LARGE_BODY))]))
    connection.sendall(LARGE_BODY)


def _large_chunked(connection, read_body):
    read_body()
    connection.sendall(_json_head([("Transfer-Encoding", "chunked")]))
    for chunk in _chunked(LARGE_BODY):
        connection.sendall(chunk)


def _large_close(connection, read_body):
    """A reply that only the closing of the connection ends."""
    read_body()
    connection.sendall(_json_head([]))
    connection.sendall(LARGE_BODY)
    connection.shutdown(socket.SHUT_WR)


def _cut(connection, read_body):
    """Announces CUT_LENGTH bytes, sends half of them, closes."""
    read_body()
    connection.sendall(_json_head([("Content-Length", CUT_LENGTH)]))
    connection.sendall(b'{"data":"' + b"x" * (CUT_LENGTH // 2))


def _cut_chunked(connection, read_body):
    """A chunked reply that stops before its last chunk."""
    read_body()
    connection.sendall(_json_head([("Transfer-Encoding", "chunked")]))
    connection.sendall(b"".join(list(_chunked(b'{"data":"' + b"x" * CUT_LENGTH))[:-1]))


BEHAVIOURS = {
    "early": _early,
    "early-chunked": _early_chunked,
    "close-after-read": _close_after_read,
    "large-length": _large_length,
    "large-chunked": _large_chunked,
    "large-close": _large_close,
    "cut": _cut,
    "cut-chunked": _cut_chunked,
}
