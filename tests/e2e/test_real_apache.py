"""viravi against a real Apache httpd from Debian with mod_ssl, mod_http2
and mod_deflate, started here as the current user on ports of its own,
listening on 127.0.0.1 and [::1]: HTTP/2 GETs and POSTs with and without
gzip, 103 Early Hints before the reply, a 403 sent before a large request
body is read, and redirect chains that mix every redirect status across
http and https. Apache's access log shows what each request carried."""

import shutil
import subprocess
import unittest

from client_support import HAVE_OPENSSL, TestPki, repeated_runs, tally
from harness import run
from real_servers import APACHE, APACHE_FILLER, Apache

apache = pki = env = None

RUNS = 30
JOIN_BODY_LENGTH = str(len('{"group_id":"G1"}'))


def setUpModule():
    global apache, pki, env
    if not (APACHE and HAVE_OPENSSL):
        raise unittest.SkipTest("needs apache2 (Debian package apache2) and the openssl command")
    pki = TestPki()
    try:
        apache = Apache(pki.issue("apache", "DNS:localhost,IP:127.0.0.1,IP:::1"))
    except BaseException:
        pki.close()
        raise
    env = {"SSL_CERT_FILE": pki.ca_file}


def tearDownModule():
    apache.close()
    pki.close()


def shown(method, length):
    """The node handler's reply as viravi prints it."""
    return (f'{{\n  "filler": "{APACHE_FILLER}",\n  "length": {length},\n'
            f'  "method": "{method}"\n}}\n')


def tls(prefix="", host="127.0.0.1"):
    return f"https://{host}:{apache.tls_port}{prefix}"


def plain(prefix="", host="127.0.0.1"):
    return f"http://{host}:{apache.plain_port}{prefix}"


JOINED = "✅ 已加入群组: G1\n"
STATS = "📬 Mailbox Stats\n"


class Http2AndGzip(unittest.TestCase):
    def test_gets_and_posts_with_and_without_gzip(self):
        stats, join = ("mailbox", "stats"), ("group", "join", "G1")
        cases = [
            # name, prefix, command, title, method, request length, reply encoding
            ("GET gzipped", "", stats, STATS, "GET", "-", "gzip"),
            ("GET not gzipped", "/plain", stats, STATS, "GET", "-", "-"),
            ("POST gzipped", "", join, JOINED, "POST", JOIN_BODY_LENGTH, "gzip"),
            ("POST not gzipped", "/plain", join, JOINED, "POST", JOIN_BODY_LENGTH, "-"),
        ]
        paths = {stats: "/api/v1/mailbox/stats", join: "/api/v1/group/join"}
        for name, prefix, args, title, method, length, encoding in cases:
            with self.subTest(name):
                mark = apache.log.mark()
                result = run("-n", tls(prefix), *args, env=env)
                body_length = 0 if length == "-" else int(length)
                self.assertEqual((result.out, result.err, result.status),
                                 (title + shown(method, body_length), "", 0))
                [entry] = apache.requests_since(mark, 1, target=prefix + paths[args])
                self.assertEqual(entry[2:], ("HTTP/2.0", method, prefix + paths[args], "200",
                                             length, encoding))

    def test_ipv6_loopback_addresses(self):
        for address, protocol in [(tls(host="[::1]"), "HTTP/2.0"),
                                  (plain(host="[::1]"), "HTTP/1.1")]:
            with self.subTest(address):
                mark = apache.log.mark()
                result = run("-n", address, "group", "join", "G1", env=env)
                self.assertEqual((result.out, result.err, result.status),
                                 (JOINED + shown("POST", 17), "", 0))
                [entry] = apache.requests_since(mark, 1, target="/api/v1/group/join")
                self.assertEqual((entry[0], entry[2], entry[3]), ("::1", protocol, "POST"))


class EarlyHints(unittest.TestCase):
    def test_a_103_before_the_reply_is_passed_over(self):
        for args, title, method, length, path in [
                (("mailbox", "stats"), STATS, "GET", 0, "/api/v1/mailbox/stats"),
                (("group", "join", "G1"), JOINED, "POST", 17, "/api/v1/group/join")]:
            with self.subTest(method):
                mark = apache.log.mark()
                result = run("-n", tls("/hints"), *args, env=env)
                self.assertEqual((result.out, result.err, result.status),
                                 (title + shown(method, length), "", 0))
                [entry] = apache.requests_since(mark, 1, target="/hints" + path)
                self.assertEqual(entry[2:4] + entry[5:6], ("HTTP/2.0", method, "200"))

    @unittest.skipUnless(shutil.which("curl"), "needs the curl command")
    def test_apache_does_send_the_103(self):
        # Without this the row above could pass against a server that sends
        # no hint at all.
        heads = subprocess.run(
            ["curl", "-s", "--http2", "--cacert", pki.ca_file, "-D", "-", "-o", "/dev/null",
             tls("/hints/api/v1/status")], capture_output=True, text=True, check=True).stdout
        self.assertRegex(heads, r"\AHTTP/2 103 \nlink: </viravi.css>")


class RefusedBeforeTheBodyIsRead(unittest.TestCase):
    """Apache refuses the request on its path alone and answers 403 before it
    reads any of the 100 kB body; the answer is the outcome every time."""

    def test_403_is_reported_as_it_came(self):
        message = "x" * 100_000
        for name, address in [("HTTP/2", tls("/forbidden")), ("HTTP/1.1", plain("/forbidden"))]:
            with self.subTest(name):
                mark = apache.log.mark()
                results = repeated_runs(
                    lambda n: run("-n", address, "group", "send", "G1", message, env=env), RUNS)
                self.assertEqual(tally(results), {
                    ("", "❌ 发送失败: API 错误 (HTTP 403): forbidden\n", 1): RUNS})
                statuses = [entry[5] for entry in apache.requests_since(mark, RUNS)]
                self.assertEqual(statuses, ["403"] * RUNS)


class RedirectChains(unittest.TestCase):
    def test_each_hop_carries_what_its_redirect_allows(self):
        api = "/api/v1/group/join"
        cases = [
            # name, first address, command, hops Apache saw (server, protocol, method, target,
            # status, request length), final method and body length
            ("a POST through 307, 301, 308, 303 and 302", plain("/r307s/r301p/r308s/r303p/r302s"),
             ("group", "join", "G1"),
             [("plain", "HTTP/1.1", "POST", "/r307s/r301p/r308s/r303p/r302s" + api, "307",
               JOIN_BODY_LENGTH),
              ("tls", "HTTP/2.0", "POST", "/r301p/r308s/r303p/r302s" + api, "301",
               JOIN_BODY_LENGTH),
              ("plain", "HTTP/1.1", "GET", "/r308s/r303p/r302s" + api, "308", "-"),
              ("tls", "HTTP/2.0", "GET", "/r303p/r302s" + api, "303", "-"),
              ("plain", "HTTP/1.1", "GET", "/r302s" + api, "302", "-"),
              ("tls", "HTTP/2.0", "GET", api, "200", "-")],
             JOINED + shown("GET", 0)),
            ("a POST kept through 308 and 307", tls("/r308p/r307s/r307p"),
             ("group", "join", "G1"),
             [("tls", "HTTP/2.0", "POST", "/r308p/r307s/r307p" + api, "308", JOIN_BODY_LENGTH),
              ("plain", "HTTP/1.1", "POST", "/r307s/r307p" + api, "307", JOIN_BODY_LENGTH),
              ("tls", "HTTP/2.0", "POST", "/r307p" + api, "307", JOIN_BODY_LENGTH),
              ("plain", "HTTP/1.1", "POST", api, "200", JOIN_BODY_LENGTH)],
             JOINED + shown("POST", 17)),
            ("a GET through every kind", tls("/r301p/r302s/r303p/r307s/r308p"),
             ("mailbox", "stats"),
             [("tls", "HTTP/2.0", "GET", "/r301p/r302s/r303p/r307s/r308p/api/v1/mailbox/stats",
               "301", "-"),
              ("plain", "HTTP/1.1", "GET", "/r302s/r303p/r307s/r308p/api/v1/mailbox/stats",
               "302", "-"),
              ("tls", "HTTP/2.0", "GET", "/r303p/r307s/r308p/api/v1/mailbox/stats", "303", "-"),
              ("plain", "HTTP/1.1", "GET", "/r307s/r308p/api/v1/mailbox/stats", "307", "-"),
              ("tls", "HTTP/2.0", "GET", "/r308p/api/v1/mailbox/stats", "308", "-"),
              ("plain", "HTTP/1.1", "GET", "/api/v1/mailbox/stats", "200", "-")],
             STATS + shown("GET", 0)),
        ]
        servers = {str(apache.tls_port): "tls", str(apache.plain_port): "plain"}
        for name, address, args, hops, output in cases:
            with self.subTest(name):
                mark = apache.log.mark()
                result = run("-n", address, *args, env=env)
                self.assertEqual((result.out, result.err, result.status), (output, "", 0))
                # Apache logs a request once it is done with it, which for
                # a redirect can come after the next hop's line; each hop's
                # target is shorter by the segment its redirect took away.
                seen = sorted(((servers[e[1]], *e[2:7])
                               for e in apache.requests_since(mark, len(hops))),
                              key=lambda hop: -len(hop[3]))
                self.assertEqual(seen, hops)


if __name__ == "__main__":
    unittest.main()
