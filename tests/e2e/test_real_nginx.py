"""viravi against a real nginx from Debian, started here as the current user:
HTTPS with a certificate made for this run, HTTP/2, gzip, an endpoint that
answers before it reads the body, redirects of every kind viravi follows and
basic authentication. nginx's access log tells what it saw."""

import json
import os
import random
import unittest

from client_support import HAVE_OPENSSL, TestPki
from harness import run
from real_servers import NGINX, PASSWORD, USER, Nginx

nginx = pki = env = None


def setUpModule():
    global nginx, pki, env
    if not (NGINX and HAVE_OPENSSL):
        raise unittest.SkipTest("needs nginx (Debian package nginx) and the openssl command")
    pki = TestPki()
    try:
        nginx = Nginx(pki.issue("nginx", "DNS:localhost,IP:127.0.0.1"))
    except BaseException:
        pki.close()
        raise
    env = {"SSL_CERT_FILE": pki.ca_file}
    put_file("api/v1/group/info", GROUP_INFO)
    put_file("api/v1/mailbox/stats", b'{"total":2,"pending":{"b":1,"a":"<x>"}}')


def tearDownModule():
    nginx.close()
    pki.close()


def put_file(path, body):
    """Makes nginx serve `body` for GET `path`."""
    full = os.path.join(nginx.www, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(body)


def large_group():
    """A group of 20000 members as compact JSON with its keys out of order
    (about 3 MB), and viravi's pretty form of it, which for these values
    (whole numbers, texts without characters that need escaping) is Python's
    indented form with sorted keys."""
    rng = random.Random(11)
    members = [{"peer_id": f"12D3KooW{rng.getrandbits(160):040x}", "name": f"成员 {n}",
                "joined_at": 1700000000 + n, "online": n % 3 == 0, "note": None,
                "roles": ["admin", "member"] if n % 7 == 0 else ["member"], "muted": {}}
               for n in range(20000)]
    group = {"name": "大群", "members": members, "group_id": "G1", "member_count": 20000}
    compact = json.dumps(group, separators=(",", ":"), ensure_ascii=False).encode()
    pretty = json.dumps(group, indent=2, sort_keys=True, ensure_ascii=False) + "\n"
    return compact, pretty.encode()


GROUP_INFO, GROUP_INFO_SHOWN = large_group()
JOINED = "✅ 已加入群组: G1\n{\n  \"joined\": true\n}\n"
JOIN_BODY = '{"group_id":"G1"}'


def tls(prefix="", credentials=""):
    return f"https://{credentials}127.0.0.1:{nginx.tls_port}{prefix}"


def seen(entries, *keys):
    return [tuple(entry[key] for key in keys) for entry in entries]


class Http2AndGzip(unittest.TestCase):
    def test_large_gzipped_reply_is_shown_exactly(self):
        mark = nginx.log.mark()
        result = run("-n", tls(), "group", "info", "G1", env=env)
        self.assertEqual((result.err, result.status), ("", 0))
        if result.stdout != GROUP_INFO_SHOWN:
            at = next((i for i, (a, b) in enumerate(zip(result.stdout, GROUP_INFO_SHOWN))
                       if a != b), min(len(result.stdout), len(GROUP_INFO_SHOWN)))
            self.fail(f"output of {len(result.stdout)} bytes differs from the expected "
                      f"{len(GROUP_INFO_SHOWN)} at byte {at}: {result.stdout[at - 40:at + 40]!r}")
        [entry] = nginx.requests_since(mark, 1)
        self.assertEqual(seen([entry], "protocol", "method", "uri", "status"),
                         [("HTTP/2.0", "GET", "/api/v1/group/info?group_id=G1", 200)])
        self.assertGreater(float(entry["gzip"]), 2, "nginx did not gzip the reply")

    def test_post_over_http2(self):
        mark = nginx.log.mark()
        result = run("-n", tls(), "group", "join", "G1", env=env)
        self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
        self.assertEqual(seen(nginx.requests_since(mark, 1), "protocol", "method", "uri", "body"),
                         [("HTTP/2.0", "POST", "/api/v1/group/join", JOIN_BODY)])


class ReplyBeforeTheBodyIsRead(unittest.TestCase):
    """nginx answers `return 200` without reading the request body; over
    HTTP/2 it sends the whole reply and then resets the stream with
    NO_ERROR, which the client must take as a complete exchange. A client
    that gets this wrong fails only some of the time, hence the repetition."""

    RUNS = 40

    def test_every_run_succeeds(self):
        success = ("✅ 已加入群组: G1\n{\n  \"ok\": true\n}\n", "", 0)
        failures = {}
        for _ in range(self.RUNS):
            result = run("-n", tls("/early"), "group", "join", "G1", env=env)
            if (result.out, result.err, result.status) != success:
                failure = f"status {result.status}, {result.err!r} {result.out!r}"
                failures[failure] = failures.get(failure, 0) + 1
        self.assertEqual(failures, {}, f"failures in {self.RUNS} runs")


class Redirects(unittest.TestCase):
    def test_redirects_are_followed_by_their_rules(self):
        plain = f"http://127.0.0.1:{nginx.plain_port}"
        cases = [
            # name, address, requests nginx saw: server, protocol, method, target, body
            ("301 turns the POST into a GET", tls("/to301"),
             [("tls", "HTTP/2.0", "POST", "/to301/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "GET", "/api/v1/group/join", "")]),
            ("302 turns the POST into a GET", tls("/to302"),
             [("tls", "HTTP/2.0", "POST", "/to302/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "GET", "/api/v1/group/join", "")]),
            ("303 turns the POST into a GET", tls("/to303"),
             [("tls", "HTTP/2.0", "POST", "/to303/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "GET", "/api/v1/group/join", "")]),
            ("307 sends the POST again", tls("/to307"),
             [("tls", "HTTP/2.0", "POST", "/to307/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "POST", "/api/v1/group/join", JOIN_BODY)]),
            ("308 sends the POST again", tls("/to308"),
             [("tls", "HTTP/2.0", "POST", "/to308/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "POST", "/api/v1/group/join", JOIN_BODY)]),
            ("https to http", tls("/toplain"),
             [("tls", "HTTP/2.0", "POST", "/toplain/api/v1/group/join", ""),
              ("plain", "HTTP/1.1", "POST", "/api/v1/group/join", JOIN_BODY)]),
            ("http to https", f"{plain}/totls",
             [("plain", "HTTP/1.1", "POST", "/totls/api/v1/group/join", ""),
              ("tls", "HTTP/2.0", "POST", "/api/v1/group/join", JOIN_BODY)]),
        ]
        ports = {nginx.tls_port: "tls", nginx.plain_port: "plain"}
        for name, address, expected in cases:
            with self.subTest(name):
                mark = nginx.log.mark()
                result = run("-n", address, "group", "join", "G1", env=env)
                self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
                hops = [(ports[e["port"]], *seen([e], "protocol", "method", "uri", "body")[0])
                        for e in nginx.requests_since(mark, 2)]
                self.assertEqual(hops, expected)

    def test_credentials_stay_with_their_origin(self):
        mark = nginx.log.mark()
        result = run("-n", tls("/toplain", f"{USER}:{PASSWORD}@"), "group", "join", "G1",
                     env=env)
        self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
        self.assertEqual(seen(nginx.requests_since(mark, 2), "port", "user"),
                         [(nginx.tls_port, USER), (nginx.plain_port, "")])


UNAUTHORIZED_PAGE = ("<html>\r\n<head><title>401 Authorization Required</title></head>\r\n"
                     "<body>\r\n<center><h1>401 Authorization Required</h1></center>\r\n"
                     "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n")


class BasicAuthentication(unittest.TestCase):
    def test_password_in_the_address(self):
        stats = ("📬 Mailbox Stats\n{\n  \"pending\": {\n    \"a\": \"\\u003cx\\u003e\",\n"
                 "    \"b\": 1\n  },\n  \"total\": 2\n}\n")
        refused = f"❌ API 错误 (HTTP 401): {UNAUTHORIZED_PAGE}\n"
        cases = [
            ("right password", f"{USER}:{PASSWORD}@", (stats, "", 0), (USER, 200)),
            ("wrong password", f"{USER}:wrong@", ("", refused, 1), (USER, 401)),
            ("no credentials", "", ("", refused, 1), ("", 401)),
        ]
        for name, credentials, expected, logged in cases:
            with self.subTest(name):
                mark = nginx.log.mark()
                result = run("-n", tls("/private", credentials), "mailbox", "stats", env=env)
                self.assertEqual((result.out, result.err, result.status), expected)
                self.assertEqual(seen(nginx.requests_since(mark, 1), "user", "status"), [logged])


if __name__ == "__main__":
    unittest.main()
