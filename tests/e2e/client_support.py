"""Pieces the node client's end-to-end tests share: a throw-away certificate
authority made with the openssl command, a node that answers with raw bytes,
a recording forward proxy and an HTTP/2 node run by Node.js. Everything
listens on loopback only."""

import concurrent.futures
import json
import os
import select
import shutil
import socket
import ssl
import struct
import subprocess
import tempfile
import threading
import time

from accept_loop import AcceptLoop

HERE = os.path.dirname(os.path.abspath(__file__))

HAVE_OPENSSL = shutil.which("openssl") is not None
HAVE_NODE = shutil.which("node") is not None


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class TestPki:
    """A CA and two server certificates, made fresh in a temporary directory
    and removed with it: `server` is valid for node.test, localhost and
    127.0.0.1; `stranger` only for stranger.test. `ca_dir` holds the CA under
    its hashed name, as SSL_CERT_DIR wants it. More certificates on demand:
    issued by the CA or by an intermediate of it, expired, self-signed."""

    def __init__(self, ca_name="viravi test CA"):
        self._dir = tempfile.TemporaryDirectory(prefix="viravi-pki-")
        d = self.path = self._dir.name
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                 "-keyout", "ca.key", "-out", "ca.pem", "-subj", f"/CN={ca_name}",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
        self.ca_file = os.path.join(d, "ca.pem")
        self.ca_dir = os.path.join(d, "trusted")
        os.mkdir(self.ca_dir)
        shutil.copy(self.ca_file, self.ca_dir)
        _openssl("rehash", self.ca_dir, cwd=d)
        self.server = self.issue("server", "DNS:node.test,DNS:localhost,IP:127.0.0.1")
        self.stranger = self.issue("stranger", "DNS:stranger.test")

    def issue(self, name, alt_names, issuer="ca"):
        """A server certificate for `alt_names` (openssl's subjectAltName
        syntax) signed by the CA, or by the intermediate `issuer` names: the
        paths of its certificate and key."""
        return self._sign(name, issuer, f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n")

    def issue_intermediate(self, name):
        """An intermediate CA certificate signed by the CA, to issue server
        certificates in its stead (`issue(..., issuer=name)`): the paths of
        its certificate and key."""
        return self._sign(name, "ca", "basicConstraints=critical,CA:TRUE\n"
                          "keyUsage=critical,keyCertSign,cRLSign\n")

    def self_signed(self, name, alt_names):
        """A server certificate for `alt_names` that signs itself: the paths
        of its certificate and key."""
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                 "-keyout", f"{name}.key", "-out", f"{name}.pem", "-subj", f"/CN={name}",
                 "-addext", f"subjectAltName={alt_names}", cwd=self.path)
        return (os.path.join(self.path, f"{name}.pem"), os.path.join(self.path, f"{name}.key"))

    def chain(self, name, certificate, *issuers):
        """`certificate` (a pair as `issue` gives it) with the certificates of
        `issuers` after it in one file, as a server sends them."""
        path = os.path.join(self.path, f"{name}.pem")
        with open(path, "w") as chain:
            for part in (certificate[0], *issuers):
                with open(part) as pem:
                    chain.write(pem.read())
        return (path, certificate[1])

    def _sign(self, name, issuer, extensions):
        d = self.path
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                 "-out", f"{name}.csr", "-subj", f"/CN={name}", cwd=d)
        with open(os.path.join(d, f"{name}.ext"), "w") as ext:
            ext.write(extensions)
        _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem",
                 "-CAkey", f"{issuer}.key", "-CAcreateserial", "-days", "2",
                 "-out", f"{name}.pem", "-extfile", f"{name}.ext", cwd=d)
        return (os.path.join(d, f"{name}.pem"), os.path.join(d, f"{name}.key"))

    def issue_expired(self):
        """The server's certificate again, signed by the CA for one day of
        2020."""
        return self.issue_dated("expired", "20200101000000Z", "20200102000000Z")

    def issue_dated(self, name, start, end):
        """The server's certificate again, signed by the CA for the time from
        `start` to `end` (openssl's YYYYMMDDHHMMSSZ): `openssl x509` of
        OpenSSL 3.0 cannot date a certificate outside the present, `openssl
        ca` can."""
        d = self.path
        if not os.path.exists(os.path.join(d, "ca.cnf")):
            os.makedirs(os.path.join(d, "issued"), exist_ok=True)
            with open(os.path.join(d, "issued", "index.txt"), "w"):
                pass
            with open(os.path.join(d, "issued", "serial"), "w") as serial:
                serial.write("1000\n")
            with open(os.path.join(d, "ca.cnf"), "w") as config:
                config.write("[ca]\ndefault_ca = test\n[test]\ndatabase = issued/index.txt\n"
                             "new_certs_dir = issued\nserial = issued/serial\n"
                             "default_md = sha256\npolicy = any\nunique_subject = no\n"
                             "[any]\ncommonName = supplied\n")
        _openssl("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
                 "-in", "server.csr", "-out", f"{name}.pem", "-extfile", "server.ext",
                 "-startdate", start, "-enddate", end, cwd=d)
        return (os.path.join(d, f"{name}.pem"), self.server[1])

    def issue_self_signed(self, name, alt_names):
        """A certificate for `alt_names` that signs itself, known to no one."""
        d = self.path
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                 "-keyout", f"{name}.key", "-out", f"{name}.pem", "-subj", f"/CN={name}",
                 "-addext", f"subjectAltName={alt_names}", cwd=d)
        return (os.path.join(d, f"{name}.pem"), os.path.join(d, f"{name}.key"))

    def issue_via_intermediate(self, name, alt_names):
        """A certificate for `alt_names` signed by an intermediate CA that the
        root CA signed: the paths of the certificate, its key and the
        intermediate's certificate, which a server must send along."""
        d = self.path
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "intermediate.key",
                 "-out", "intermediate.csr", "-subj", "/CN=viravi test intermediate CA", cwd=d)
        with open(os.path.join(d, "intermediate.ext"), "w") as ext:
            ext.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
        _openssl("x509", "-req", "-in", "intermediate.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-out", "intermediate.pem",
                 "-extfile", "intermediate.ext", cwd=d)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                 "-out", f"{name}.csr", "-subj", f"/CN={name}", cwd=d)
        with open(os.path.join(d, f"{name}.ext"), "w") as ext:
            ext.write(f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                      "extendedKeyUsage=serverAuth\n")
        _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "intermediate.pem",
                 "-CAkey", "intermediate.key", "-CAcreateserial", "-days", "2",
                 "-out", f"{name}.pem", "-extfile", f"{name}.ext", cwd=d)
        return (os.path.join(d, f"{name}.pem"), os.path.join(d, f"{name}.key"),
                os.path.join(d, "intermediate.pem"))

    def server_context(self, which=None):
        """Server-side TLS context offering HTTP/1.1 only."""
        cert, key = which or self.server
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"])
        return context

    def close(self):
        self._dir.cleanup()


class RawNode:
    """A node on 127.0.0.1 that reads each request whole (head and announced
    body) and answers with `answer`: bytes, or a callable giving an iterable
    of byte chunks, for answers too long to hold or without end. It then
    closes the connection, with a reset (RST) instead of an orderly close
    when `reset` is set. A client that goes away mid-answer ends it quietly."""

    def __init__(self, answer, reset=False):
        self.answer = answer
        self.reset = reset
        self._listener = AcceptLoop(self._answer, backlog=8)
        self.port = self._listener.port
        self.url = f"http://127.0.0.1:{self.port}"
        self._listener.start()

    def _answer(self, connection):
        with connection:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            for line in head.lower().split(b"\r\n"):
                if line.startswith(b"content-length:"):
                    wanted = int(line.split(b":", 1)[1])
                    while len(body) < wanted:
                        chunk = connection.recv(65536)
                        if not chunk:
                            return
                        body += chunk
            chunks = [self.answer] if isinstance(self.answer, bytes) else self.answer()
            try:
                for chunk in chunks:
                    connection.sendall(chunk)
            except OSError:
                return
            if self.reset:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._listener.close()


class RefusingPort:
    """A loopback port held by a bound socket that never listens: connecting
    to it is refused for as long as this lives, and no other server of a
    parallel test can take the port meanwhile."""

    def __enter__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        return self

    def __exit__(self, *exc):
        self._socket.close()


def _pipe(a, b):
    """Copies both ways between two sockets until either side closes."""
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 10)
            if not readable:
                return
            for s in readable:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        return


class ForwardProxy:
    """An HTTP forward proxy on 127.0.0.1 that records each request head it
    receives (`heads`: list of raw bytes up to the blank line) and sends every
    request, whatever host it names, to that port on 127.0.0.1: absolute-URI
    requests are relayed, CONNECT opens a tunnel. Host names thus need not
    resolve. With `tls` (a server-side ssl.SSLContext) it is an https proxy:
    the client speaks TLS to the proxy itself."""

    def __init__(self, tls=None):
        self.heads = []
        self._tls = tls
        self._listener = AcceptLoop(self._handle)

    @property
    def port(self):
        return self._listener.port

    @property
    def url(self):
        return f"{'https' if self._tls else 'http'}://127.0.0.1:{self.port}"

    def __enter__(self):
        self._listener.start()
        return self

    def __exit__(self, *exc):
        self._listener.close()

    def _handle(self, client):
        if self._tls:
            try:
                client = self._tls.wrap_socket(client, server_side=True)
            except (OSError, ssl.SSLError):
                client.close()
                return
        with client:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = client.recv(65536)
                if not chunk:
                    return
                data += chunk
            head, _, rest = data.partition(b"\r\n\r\n")
            self.heads.append(head + b"\r\n\r\n")
            method, target, _ = head.split(b"\r\n", 1)[0].split(b" ", 2)
            if method == b"CONNECT":
                port = int(target.rsplit(b":", 1)[1])
                with socket.create_connection(("127.0.0.1", port)) as upstream:
                    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    if rest:
                        upstream.sendall(rest)
                    _pipe(client, upstream)
                return
            # "http://host:port/path": keep the path, dial the port on loopback.
            authority, _, path = target[len(b"http://"):].partition(b"/")
            port = int(authority.rsplit(b":", 1)[1]) if b":" in authority else 80
            lines = head.split(b"\r\n")
            relayed = b" ".join([method, b"/" + path, lines[0].rsplit(b" ", 1)[1]])
            with socket.create_connection(("127.0.0.1", port)) as upstream:
                upstream.sendall(b"\r\n".join([relayed, *lines[1:]]) + b"\r\n\r\n" + rest)
                _pipe(client, upstream)


class H2Node:
    """The Node.js HTTP/2 node of h2_node.js (HTTP/1.1 allowed too). Its reply
    body describes the request it got: protocol version, method, path,
    headers and the body as text. `seen` lists each request that arrived
    ("METHOD path"), refused ones included."""

    def __init__(self, pki):
        self._process = subprocess.Popen(
            ["node", os.path.join(HERE, "h2_node.js"), *pki.server],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self._process.stdout.readline()
        if not line.strip().isdigit():
            self.close()
            raise RuntimeError("the HTTP/2 node did not start")
        self.port = int(line)
        self.url = f"https://127.0.0.1:{self.port}"
        self.seen = []
        threading.Thread(target=self._record, daemon=True).start()

    def _record(self):
        for line in self._process.stdout:
            self.seen.append(line.rstrip("\n"))

    def seen_once(self, count, settle=0.2, timeout=30):
        """`seen` once it holds `count` requests and no more has come for
        `settle` seconds. The node logs a request when it arrives, but the
        line reaches `seen` through its output pipe and a thread of this
        process, which on a busy machine can come well after the client has
        ended: a fixed wait would be a race."""
        deadline = time.monotonic() + timeout
        while len(self.seen) < count and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(settle)
        return list(self.seen)

    def close(self):
        self._process.kill()
        self._process.wait()
        self._process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def described(result):
    """The request description that H2Node put in a reply shown after a
    title line."""
    return json.loads(result.out.split("\n", 1)[1])


def elapsed(action):
    start = time.monotonic()
    value = action()
    return value, time.monotonic() - start


def repeated_runs(command, runs, workers=4):
    """Runs `command(n)` (a function of the run number giving a harness
    Result) `runs` times, `workers` at a time: races between the client and
    a server show only in some runs. Returns the results in run order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(command, range(runs)))


def tally(results, describe=lambda result: (result.out, result.err, result.status)):
    """How often each outcome occurred: {description: count}."""
    counts = {}
    for result in results:
        key = describe(result)
        counts[key] = counts.get(key, 0) + 1
    return counts
