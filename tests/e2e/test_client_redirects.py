"""Redirects walked by the node client: method and body per status code,
the limit of ten requests, and where credentials may follow."""

import base64
import unittest

from harness import Reply, ScriptedNode, run

TARGET = "/api/v1/moved"


def redirect(status, location):
    return Reply(status, b"see elsewhere", [("Location", location)])


class MethodAndBody(unittest.TestCase):
    def test_post_per_redirect_code(self):
        for status, method, body in [(301, "GET", b""), (302, "GET", b""), (303, "GET", b""),
                                     (307, "POST", b'{"group_id":"G1"}'),
                                     (308, "POST", b'{"group_id":"G1"}')]:
            with self.subTest(status=status):
                routes = {"/api/v1/group/join": redirect(status, TARGET),
                          TARGET: Reply(200, b'{"joined":true}')}
                with ScriptedNode(routes) as node:
                    result = run("-n", node.url, "group", "join", "G1")
                self.assertEqual(result.status, 0, result.err)
                self.assertIn('"joined": true', result.out)
                first, second = node.requests
                self.assertEqual((first.method, first.body), ("POST", b'{"group_id":"G1"}'))
                self.assertEqual((second.method, second.target, second.body),
                                 (method, TARGET, body))
                has_body_headers = {"content-type", "content-length"} <= set(second.headers)
                self.assertEqual(has_body_headers, method == "POST", second.headers)

    def test_get_stays_get_and_locations_resolve_against_the_current_address(self):
        with ScriptedNode() as node:
            node.routes.update({
                "/api/v1/status": redirect(302, "moved?x=1"),
                "/api/v1/moved": redirect(301, f"http://127.0.0.1:{node.port}/a/./b/../final"),
                "/a/final": Reply(200, b'{"status":"ok"}'),
            })
            result = run("-n", node.url, "status")
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual([(r.method, r.target) for r in node.requests],
                         [("GET", "/api/v1/status"), ("GET", "/api/v1/moved?x=1"),
                          ("GET", "/a/final")])

    def test_redirect_without_location_is_the_final_reply(self):
        with ScriptedNode(default=Reply(302, b"nowhere to go")) as node:
            result = run("-n", node.url, "status")
        self.assertEqual(result.err, "❌ API 错误 (HTTP 302): nowhere to go\n")
        self.assertEqual(len(node.requests), 1)

    def test_location_that_does_not_parse(self):
        with ScriptedNode(default=redirect(302, "http://h:bad/")) as node:
            result = run("-n", node.url, "status")
        self.assertEqual(result.err, f'❌ 连接失败: Get "{node.url}/api/v1/status": failed to parse '
                                     'Location header "http://h:bad/": invalid port ":bad" after '
                                     "host\n")


class Limit(unittest.TestCase):
    def chain(self, hops):
        """A node whose /r/N redirects to /r/N+1 up to /r/<hops>, which answers 200."""
        routes = {f"/r/{n}": redirect(302, f"/r/{n + 1}") for n in range(hops)}
        routes[f"/r/{hops}"] = Reply(200, b"{}")
        routes["/api/v1/status"] = redirect(302, "/r/1")
        routes["/api/v1/group/join"] = redirect(307, "/r/1")
        return ScriptedNode(routes)

    def test_ten_requests_are_allowed(self):
        with self.chain(9) as node:
            result = run("-n", node.url, "status")
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual(len(node.requests), 10)

    def test_the_tenth_redirect_is_refused(self):
        with self.chain(10) as node:
            get = run("-n", node.url, "status")
            self.assertEqual(len(node.requests), 10)
            post = run("-n", node.url, "group", "join", "G1")
        self.assertEqual(get.err, '❌ 连接失败: Get "/r/10": stopped after 10 redirects\n')
        self.assertEqual(post.err,
                         '❌ 加入失败: 请求失败: Post "/r/10": stopped after 10 redirects\n')
        self.assertEqual((get.out, get.status, post.status), ("", 1, 1))


def basic(credentials):
    return "Basic " + base64.b64encode(credentials.encode()).decode()


class Credentials(unittest.TestCase):
    ALICE = basic("alice:secret")

    def auth_seen(self, location_of, other_host="127.0.0.1"):
        """Runs `status` with alice's password against a node that redirects
        to `location_of(other)`; returns the Authorization header each node
        saw, after checking that nothing else of the password reached the
        other node."""
        with ScriptedNode(default=Reply(200, b"{}"), host=other_host) as other:
            with ScriptedNode({"/api/v1/status": redirect(302, location_of(other))}) as first:
                result = run("-n", f"http://alice:secret@127.0.0.1:{first.port}", "status")
            self.assertEqual(result.status, 0, result.err)
        seen = [r.headers.get("authorization") for r in first.requests + other.requests]
        if seen[-1] != self.ALICE:
            received = repr([(r.target, r.headers) for r in other.requests])
            self.assertNotIn("secret", received)
            self.assertNotIn(self.ALICE.split()[1], received)
        return seen

    def test_where_credentials_follow(self):
        cases = [
            ("same host, other port",
             lambda o: f"http://127.0.0.1:{o.port}/api/v1/status", "127.0.0.1", None),
            ("other host name", lambda o: f"http://localhost:{o.port}/api/v1/status",
             "127.0.0.1", None),
            ("other loopback address", lambda o: f"http://127.0.0.2:{o.port}/api/v1/status",
             "127.0.0.2", None),
            ("target brings its own", lambda o: f"http://bob:x@localhost:{o.port}/x",
             "127.0.0.1", basic("bob:x")),
        ]
        for name, location_of, other_host, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.auth_seen(location_of, other_host), [self.ALICE, expected])

    def test_same_origin_keeps_them(self):
        with ScriptedNode() as node:
            node.routes.update({
                "/api/v1/status": redirect(307, "/next"),
                "/next": redirect(302, f"http://127.0.0.1:{node.port}/last"),
                "/last": Reply(200, b"{}"),
            })
            result = run("-n", f"http://alice:secret@127.0.0.1:{node.port}", "status")
        self.assertEqual(result.status, 0, result.err)
        self.assertEqual([r.headers.get("authorization") for r in node.requests],
                         [self.ALICE] * 3)

    def test_location_that_does_not_parse_hides_its_password(self):
        with ScriptedNode(default=redirect(302, "http://alice:secret@h:bad/")) as node:
            result = run("-n", node.url, "status")
        self.assertEqual(result.err, f'❌ 连接失败: Get "{node.url}/api/v1/status": failed to parse '
                                     'Location header "http://alice:***@h:bad/": invalid port '
                                     '":bad" after host\n')


if __name__ == "__main__":
    unittest.main()
