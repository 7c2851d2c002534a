"""Servers from Debian's packages that nobody here wrote, run by the tests
themselves as the current user: nginx (TLS, HTTP/2, gzip, basic
authentication, redirects) and tinyproxy as a forward proxy. Each gets its
own configuration, logs and ports in a temporary directory; both listen on
127.0.0.1 only."""

import grp
import json
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import time

from harness import free_port


def _find(name):
    """The server binary on PATH or in /usr/sbin, which is not on every
    user's PATH; None when it is not installed."""
    return shutil.which(name) or shutil.which(name, path="/usr/sbin:/usr/bin")


NGINX = _find("nginx")
TINYPROXY = _find("tinyproxy")

# A non-loopback address that still reaches 127.0.0.1: Linux delivers a
# connection to 0.0.0.0 to the local host. viravi proxies it (only
# "localhost" and 127.0.0.0/8 and ::1 go direct), and the proxy connects to
# it without any name having to resolve.
PROXIED_HOST = "0.0.0.0"

USER = "alice"
PASSWORD = "s3cret"

# What nginx answers itself; everything else it serves is a file under www/.
EARLY_REPLY = b'{"ok":true}'
JOINED_REPLY = b'{"joined":true}'


def _wait_until_listening(process, ports, describe_failure, timeout=60):
    """Waits until every port accepts a connection; raises RuntimeError with
    describe_failure() when the process ends first or time runs out. The
    bound is for a server that never comes up; on a busy machine a healthy
    one may well take longer than a few seconds."""
    deadline = time.monotonic() + timeout
    waiting = list(ports)
    while waiting:
        if process.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError(describe_failure())
        try:
            socket.create_connection(("127.0.0.1", waiting[0]), timeout=1).close()
            waiting.pop(0)
        except OSError:
            time.sleep(0.05)


def _stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class _LogFile:
    """A log that a server appends to; `mark()` remembers where it ends now,
    `lines_since(mark, count, wanted)` waits (servers write their log line
    after the reply has gone out) until `count` lines that `wanted` accepts
    follow the mark, and returns those lines."""

    def __init__(self, path):
        self.path = path

    def mark(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def lines_since(self, mark, count, wanted=lambda line: True, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            lines = []
            if os.path.exists(self.path):
                with open(self.path, "rb") as log:
                    log.seek(mark)
                    text = log.read().decode("utf-8", "replace")
                lines = [line for line in text.splitlines() if wanted(line)]
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.02)


def _server_user_directive():
    """As root, nginx would hand its workers to www-data, who cannot read
    this user's temporary files: keep them as the user running the tests.
    As anyone else the directive is meaningless and nginx warns about it."""
    if os.geteuid() != 0:
        return ""
    user = pwd.getpwuid(os.geteuid()).pw_name
    group = grp.getgrgid(os.getegid()).gr_name
    return f"user {user} {group};\n"


_NGINX_CONF = """\
{user}daemon off;
master_process on;
worker_processes 1;
pid {d}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    client_body_temp_path {d}/tmp/body;
    proxy_temp_path {d}/tmp/proxy;
    fastcgi_temp_path {d}/tmp/fastcgi;
    uwsgi_temp_path {d}/tmp/uwsgi;
    scgi_temp_path {d}/tmp/scgi;

    # One JSON object a line, so the tests can read what nginx saw: the
    # protocol spoken, whether the reply was gzipped, the user that basic
    # authentication let in and, where nginx read it, the request body.
    log_format probe escape=json '{{"port":$server_port,"protocol":"$server_protocol",'
        '"method":"$request_method","uri":"$request_uri","status":$status,'
        '"gzip":"$gzip_ratio","user":"$remote_user","authorization":"$http_authorization",'
        '"body":"$request_body"}}';
    access_log {d}/access.log probe;

    server_tokens off;
    types {{ }}
    default_type application/json;
    gzip on;
    gzip_types application/json;
    gzip_min_length 1;
    root {d}/www;

    server {{
        listen 127.0.0.1:{tls_port} ssl http2;
        ssl_certificate {cert};
        ssl_certificate_key {key};

        # nginx reads the whole body before it passes a request on, so this
        # endpoint answers only after the body has arrived, and logs it.
        location = /api/v1/group/join {{ proxy_pass http://127.0.0.1:{plain_port}/joined; }}

        # Answers at once without reading the body: over HTTP/2 nginx then
        # sends the whole reply and ends the stream with RST_STREAM(NO_ERROR).
        location ^~ /early/ {{ return 200 '{early}'; }}

        location ^~ /private/ {{
            auth_basic "viravi test node";
            auth_basic_user_file {d}/htpasswd;
            alias {d}/www/;
        }}

        location ~ ^/to301(/.*)$ {{ return 301 $1$is_args$args; }}
        location ~ ^/to302(/.*)$ {{ return 302 $1$is_args$args; }}
        location ~ ^/to303(/.*)$ {{ return 303 $1$is_args$args; }}
        location ~ ^/to307(/.*)$ {{ return 307 $1$is_args$args; }}
        location ~ ^/to308(/.*)$ {{ return 308 $1$is_args$args; }}
        location ~ ^/toplain(/.*)$ {{ return 307 http://127.0.0.1:{plain_port}$1$is_args$args; }}
    }}

    server {{
        listen 127.0.0.1:{plain_port};

        location = /api/v1/group/join {{ proxy_pass http://127.0.0.1:{plain_port}/joined; }}
        location = /joined {{ access_log off; return 200 '{joined}'; }}
        location ~ ^/totls(/.*)$ {{ return 307 https://127.0.0.1:{tls_port}$1$is_args$args; }}
    }}
}}
"""


class Nginx:
    """nginx with two servers: HTTPS with HTTP/2 on `tls_port` (certificate
    and key from `certificate`), plain HTTP/1.1 on `plain_port`. Both serve
    the files put under `www` (at their API paths) with gzip on; see the
    configuration above for the endpoints each has. `log` is the access
    log, one JSON object a line (`requests_since`)."""

    def __init__(self, certificate):
        self._dir = tempfile.TemporaryDirectory(prefix="viravi-nginx-")
        d = self.path = self._dir.name
        self.www = os.path.join(d, "www")
        os.makedirs(self.www)
        os.makedirs(os.path.join(d, "tmp"))
        password_hash = subprocess.run(
            ["openssl", "passwd", "-apr1", PASSWORD], check=True, capture_output=True,
            text=True).stdout.strip()
        with open(os.path.join(d, "htpasswd"), "w") as htpasswd:
            htpasswd.write(f"{USER}:{password_hash}\n")
        self.log = _LogFile(os.path.join(d, "access.log"))
        self._certificate = certificate
        self._process = None
        try:
            self._start()
        except BaseException:
            self._dir.cleanup()
            raise

    def _start(self):
        # The ports are free when chosen but another process may take one
        # before nginx binds it: then try again with new ones.
        for attempt in range(3):
            self.tls_port, self.plain_port = free_port(), free_port()
            conf = os.path.join(self.path, "nginx.conf")
            with open(conf, "w") as out:
                out.write(_NGINX_CONF.format(
                    user=_server_user_directive(), d=self.path, tls_port=self.tls_port,
                    plain_port=self.plain_port, cert=self._certificate[0],
                    key=self._certificate[1], early=EARLY_REPLY.decode(),
                    joined=JOINED_REPLY.decode()))
            error_log = os.path.join(self.path, "error.log")
            self._process = subprocess.Popen(
                [NGINX, "-p", self.path, "-c", conf, "-e", error_log],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            def failure():
                with open(error_log, errors="replace") as log:
                    return "nginx did not start:\n" + log.read()

            try:
                _wait_until_listening(self._process, [self.tls_port, self.plain_port], failure)
                return
            except RuntimeError:
                _stop(self._process)
                if attempt == 2 or "Address already in use" not in failure():
                    raise

    def requests_since(self, mark, count):
        """The log entries of the `count` requests after `mark`."""
        return [json.loads(line) for line in self.log.lines_since(mark, count)]

    def close(self):
        if self._process:
            _stop(self._process)
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_REQUEST_MARKER = "]: Request (file descriptor "


class Tinyproxy:
    """tinyproxy on 127.0.0.1:`port`, forwarding plain HTTP and opening
    CONNECT tunnels to any port. Its log (`log`) has a line
    "Request (file descriptor N): <request line>" for each request it
    carried."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="viravi-tinyproxy-")
        self.log = _LogFile(os.path.join(self._dir.name, "tinyproxy.log"))
        self._process = None
        try:
            self._start()
        except BaseException:
            self._dir.cleanup()
            raise

    def _start(self):
        for attempt in range(3):
            self.port = free_port()
            conf = os.path.join(self._dir.name, "tinyproxy.conf")
            with open(conf, "w") as out:
                out.write(f"Port {self.port}\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\n"
                          f'LogFile "{self.log.path}"\nLogLevel Connect\nMaxClients 16\n')
            output = os.path.join(self._dir.name, "output")
            with open(output, "w") as sink:
                self._process = subprocess.Popen([TINYPROXY, "-d", "-c", conf],
                                                 stdin=subprocess.DEVNULL, stdout=sink,
                                                 stderr=subprocess.STDOUT)

            def failure():
                text = ""
                for path in (output, self.log.path):
                    if os.path.exists(path):
                        with open(path, errors="replace") as log:
                            text += log.read()
                return "tinyproxy did not start:\n" + text

            try:
                _wait_until_listening(self._process, [self.port], failure)
                return
            except RuntimeError:
                _stop(self._process)
                if attempt == 2 or "in use" not in failure():
                    raise

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def requests_since(self, mark, count):
        """The request lines of the `count` requests carried after `mark`."""
        lines = self.log.lines_since(mark, count, lambda line: _REQUEST_MARKER in line)
        return [line.split("): ", 1)[1] for line in lines]

    def close(self):
        if self._process:
            _stop(self._process)
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


HAPROXY = _find("haproxy")


class _Server:
    """A server process started from a configuration of its own in a
    temporary directory. A subclass gives `name`, `port_count`, `config(ports)`
    (the configuration text) and `command(config_path)`; the process's
    output goes to `output` in the directory. Ports are free when chosen but
    another process may take one first: then it starts again on new ones."""

    name = "server"
    port_count = 1

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix=f"viravi-{self.name}-")
        self.path = self._dir.name
        self.output = os.path.join(self.path, "output")
        self._process = None
        try:
            self.prepare()
            self._start()
        except BaseException:
            self._dir.cleanup()
            raise

    def prepare(self):
        """Files the configuration needs, made once before the first start."""

    def failure_text(self):
        if os.path.exists(self.output):
            with open(self.output, errors="replace") as output:
                return output.read()
        return ""

    def missing_from_the_machine(self, text):
        """What the machine lacks that the server needs, as one line, when
        its failure text `text` shows that the cause lies there and not in
        the server or the test; else None."""
        return None

    def _start(self):
        for attempt in range(3):
            self.ports = [free_port() for _ in range(self.port_count)]
            conf = os.path.join(self.path, f"{self.name}.conf")
            with open(conf, "w") as out:
                out.write(self.config(self.ports))
            with open(self.output, "w") as sink:
                self._process = subprocess.Popen(self.command(conf), stdin=subprocess.DEVNULL,
                                                 stdout=sink, stderr=subprocess.STDOUT,
                                                 cwd=self.path)

            def failure():
                return f"{self.name} did not start:\n" + self.failure_text()

            try:
                _wait_until_listening(self._process, self.ports, failure)
                return
            except RuntimeError:
                _stop(self._process)
                text = failure()
                if lack := self.missing_from_the_machine(text):
                    raise RuntimeError(f"{self.name} cannot run on this machine: {lack}") from None
                if attempt == 2 or not ("in use" in text or "Address already" in text):
                    raise

    def close(self):
        if self._process:
            _stop(self._process)
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _combined_pem(directory, certificate, name="server.pem"):
    """Certificate and key in one file, as haproxy and nghttpx-less tools
    take them."""
    path = os.path.join(directory, name)
    with open(path, "wb") as out:
        for part in certificate:
            with open(part, "rb") as source:
                out.write(source.read())
    return path


class Haproxy(_Server):
    """haproxy terminating TLS with HTTP/2 (and HTTP/1.1) on 127.0.0.1:`port`
    for a plain HTTP/1.1 node on 127.0.0.1:`node_port`, as an operator puts
    it in front of a node. With `frontends` (a list of the TLS options of
    each, after "ssl") it listens on one port per entry instead, `ports` in
    the same order. It logs one line a request, status and request line."""

    name = "haproxy"

    def __init__(self, certificate, node_port, frontends=None):
        self._certificate = certificate
        self.node_port = node_port
        self._frontends = frontends
        self.port_count = len(frontends) if frontends else 1
        super().__init__()
        self.log = _LogFile(self.output)

    def prepare(self):
        if not self._frontends:
            pem = _combined_pem(self.path, self._certificate)
            self._frontends = [f"crt {pem} alpn h2,http/1.1"]

    def config(self, ports):
        binds = "".join(
            f"frontend node{n}\n    bind 127.0.0.1:{port} ssl {options}\n"
            "    default_backend node\n" for n, (port, options) in
            enumerate(zip(ports, self._frontends)))
        return f"""\
global
    maxconn 256
    log stdout format raw local0
defaults
    mode http
    log global
    option httplog
    timeout connect 5s
    timeout client 30s
    timeout server 30s
{binds}backend node
    server node 127.0.0.1:{self.node_port}
"""

    def command(self, conf):
        return [HAPROXY, "-db", "-f", conf]

    @property
    def port(self):
        return self.ports[0]


def combined_pem(directory, *parts, name):
    """Certificate, chain and key in one file, as haproxy takes them."""
    return _combined_pem(directory, parts, name)


NGHTTPX = _find("nghttpx")


class Nghttpx(_Server):
    """nghttpx, nghttp2's reverse proxy, terminating TLS with HTTP/2 on
    127.0.0.1:`port` for a plain HTTP/1.1 node on 127.0.0.1:`node_port`. Its
    access log (`log`) has one line a request: method, target, ALPN protocol and
    status."""

    name = "nghttpx"

    def __init__(self, certificate, node_port):
        self._certificate = certificate
        self.node_port = node_port
        super().__init__()

    def prepare(self):
        self.log = _LogFile(os.path.join(self.path, "access.log"))

    def config(self, ports):
        return (f"frontend=127.0.0.1,{ports[0]}\n"
                f"backend=127.0.0.1,{self.node_port}\n"
                f"private-key-file={self._certificate[1]}\n"
                f"certificate-file={self._certificate[0]}\n"
                "workers=1\nno-ocsp=yes\n"
                f"pid-file={self.path}/nghttpx.pid\n"
                f"accesslog-file={self.log.path}\n"
                'accesslog-format=$method $path $alpn $status\n'
                f"errorlog-file={self.output}\n")

    def command(self, conf):
        return [NGHTTPX, f"--conf={conf}"]

    @property
    def port(self):
        return self.ports[0]


SQUID = _find("squid")
_SQUID_BASIC_AUTH = "/usr/lib/squid/basic_ncsa_auth"


class Squid(_Server):
    """squid as a forward proxy on 127.0.0.1:`port` that demands Basic proxy
    authentication (user `USER`, password `PASSWORD`) and resolves names from
    a hosts file of its own: each of `names` leads to 127.0.0.1, so test
    names need no resolver, and names such as node.invalid reach loopback
    through the proxy while they never resolve for a direct request. Its
    access log (`log`) has one line a request: method, URL, status and the
    proxy user."""

    name = "squid"

    def __init__(self, names):
        self._names = names
        super().__init__()

    def prepare(self):
        d = self.path
        self.log = _LogFile(os.path.join(d, "access.log"))
        password_hash = subprocess.run(
            ["openssl", "passwd", "-apr1", PASSWORD], check=True, capture_output=True,
            text=True).stdout.strip()
        with open(os.path.join(d, "passwd"), "w") as passwd:
            passwd.write(f"{USER}:{password_hash}\n")
        with open(os.path.join(d, "hosts"), "w") as hosts:
            hosts.write("".join(f"127.0.0.1 {name}\n" for name in self._names))
        # As root, squid hands its work to an unprivileged user, which then
        # writes the logs and reads the password file here.
        if os.geteuid() == 0:
            os.chmod(d, 0o777)
            for name in ("passwd", "hosts"):
                os.chmod(os.path.join(d, name), 0o644)

    def failure_text(self):
        text = super().failure_text()
        cache_log = os.path.join(self.path, "cache.log")
        if os.path.exists(cache_log):
            with open(cache_log, errors="replace") as log:
                text += log.read()
        return text

    def missing_from_the_machine(self, text):
        # Even a single squid process keeps some tables in POSIX shared
        # memory, and no setting turns that off; a root without a tmpfs on
        # /dev/shm (a chroot, some containers) cannot give it.
        fault = re.search(r"failed to shm_open\((.*?)\): \(\d+\) ([^\n]*)", text)
        if not fault:
            return None
        return (f"it needs POSIX shared memory, and shm_open({fault[1]}) failed "
                f"({fault[2]}): /dev/shm must be a tmpfs that its user can write "
                "(mount -t tmpfs tmpfs /dev/shm)")

    def config(self, ports):
        d = self.path
        user = "cache_effective_user proxy\n" if os.geteuid() == 0 else ""
        return f"""\
http_port 127.0.0.1:{ports[0]}
{user}pid_filename {d}/squid.pid
cache_log {d}/cache.log
logformat probe %rm %ru %>Hs %un
access_log stdio:{d}/access.log probe
coredump_dir {d}
cache deny all
cache_mem 8 MB
hosts_file {d}/hosts
dns_nameservers 127.0.0.1
shutdown_lifetime 0 seconds
auth_param basic program {_SQUID_BASIC_AUTH} {d}/passwd
auth_param basic children 2
auth_param basic realm viravi test proxy
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
"""

    def command(self, conf):
        return [SQUID, "-N", "-f", conf]

    @property
    def port(self):
        return self.ports[0]

    def url(self, credentials=""):
        return f"http://{credentials}127.0.0.1:{self.port}"


APACHE = _find("apache2")
_APACHE_MODULES = "/usr/lib/apache2/modules"

# What the node handler of Apache answers (the filler gives mod_deflate
# something to compress): the method and the length of the body it read.
APACHE_FILLER = "x" * 2000
_APACHE_NODE_LUA = """\
function handle(r)
    local body = ""
    if r.method == "POST" then
        body = r:requestbody() or ""
    end
    r.content_type = "application/json"
    r:puts('{"method":"' .. r.method .. '","length":' .. #body ..
           ',"filler":"' .. string.rep("x", 2000) .. '"}')
    return apache2.OK
end
"""

REDIRECT_CODES = (301, 302, 303, 307, 308)


class Apache(_Server):
    """Apache httpd with mod_ssl, mod_http2 and mod_deflate, on two ports
    that each listen on 127.0.0.1 and [::1]: HTTPS with HTTP/2 on `tls_port`
    (certificate from `certificate`), plain HTTP/1.1 on `plain_port`. Both
    serve the same paths:

    - ".../api/v1/...": a node handler (mod_lua) answering JSON with the
      method and the request body's length, gzipped unless the path starts
      with "/plain/";
    - "/hints/...": the same, after a 103 Early Hints (HTTP/2);
    - "/forbidden/...": 403 with the body "forbidden", before any of the
      request body is read;
    - "/r<code><s|p>/rest": a redirect with that code to "/rest" on the
      HTTPS (s) or plain (p) port of localhost.

    The access log (`requests_since`) has one entry a request: local
    address and port, protocol, method, target, status, the request's
    Content-Length and the reply's Content-Encoding."""

    name = "apache"
    port_count = 2

    def __init__(self, certificate):
        self._certificate = certificate
        super().__init__()

    def prepare(self):
        d = self.path
        self.log = _LogFile(os.path.join(d, "access.log"))
        for sub in ("run", "www"):
            os.makedirs(os.path.join(d, sub))
        with open(os.path.join(d, "node.lua"), "w") as script:
            script.write(_APACHE_NODE_LUA)
        # As root, Apache serves requests as www-data, which must reach the
        # handler script and the runtime folder.
        if os.geteuid() == 0:
            for path in (d, os.path.join(d, "www"), os.path.join(d, "node.lua")):
                os.chmod(path, 0o755)
            os.chmod(os.path.join(d, "run"), 0o777)

    def failure_text(self):
        text = super().failure_text()
        error_log = os.path.join(self.path, "error.log")
        if os.path.exists(error_log):
            with open(error_log, errors="replace") as log:
                text += log.read()
        return text

    def config(self, ports):
        d, m = self.path, _APACHE_MODULES
        tls, plain = ports
        user = "User www-data\nGroup www-data\n" if os.geteuid() == 0 else ""
        modules = "".join(f"LoadModule {name}_module {m}/mod_{name}.so\n" for name in (
            "mpm_event", "authz_core", "alias", "mime", "env", "filter", "deflate",
            "socache_shmcb", "ssl", "http2", "lua"))
        redirects = "".join(
            f"RedirectMatch {code} ^/r{code}{letter}(/.*)$ {scheme}://localhost:{port}$1\n"
            for code in REDIRECT_CODES
            for letter, scheme, port in (("s", "https", tls), ("p", "http", plain)))
        common = os.path.join(d, "common.conf")
        with open(common, "w") as out:
            out.write(f"""\
DocumentRoot {d}/www
LuaMapHandler ^/(plain/|hints/)?api/v1/ {d}/node.lua handle
AddOutputFilterByType DEFLATE application/json
<Location /plain>
    SetEnv no-gzip 1
</Location>
<Location /hints>
    H2EarlyHint Link "</viravi.css>;rel=preload;as=style"
</Location>
<Location /forbidden>
    Require all denied
</Location>
ErrorDocument 403 "forbidden"
{redirects}""")
        return f"""\
ServerRoot "{d}"
PidFile {d}/run/apache2.pid
DefaultRuntimeDir {d}/run
ErrorLog {d}/error.log
LogLevel warn
{user}ServerName localhost
{modules}Listen 127.0.0.1:{tls}
Listen [::1]:{tls}
Listen 127.0.0.1:{plain}
Listen [::1]:{plain}
TypesConfig /etc/mime.types
LogFormat "%A %{{local}}p %H %m %U%q %>s %{{Content-Length}}i %{{Content-Encoding}}o" probe
CustomLog {d}/access.log probe
SSLSessionCache none
<VirtualHost *:{tls}>
    Protocols h2 http/1.1
    H2EarlyHints on
    SSLEngine on
    SSLCertificateFile {self._certificate[0]}
    SSLCertificateKeyFile {self._certificate[1]}
    Include {common}
</VirtualHost>
<VirtualHost *:{plain}>
    Protocols http/1.1
    Include {common}
</VirtualHost>
"""

    def command(self, conf):
        return [APACHE, "-d", self.path, "-f", conf, "-DFOREGROUND"]

    @property
    def tls_port(self):
        return self.ports[0]

    @property
    def plain_port(self):
        return self.ports[1]

    def requests_since(self, mark, count, timeout=30, target=None):
        """The log entries of the `count` requests after `mark`, as tuples
        (address, port, protocol, method, target, status, request length,
        reply encoding); with `target`, only those of requests for it.
        Apache logs a request once it has been answered, so the entry of an
        earlier test's request may still come after a mark."""
        def wanted(line):
            fields = line.split(" ")
            return target is None or (len(fields) > 4 and fields[4] == target)

        return [tuple(line.split(" ")) for line in self.log.lines_since(mark, count, wanted,
                                                                         timeout=timeout)]
