"""Which build of the HTTP engine serves a request, seen from the outside:
the shared objects a run initialises, as the dynamic loader reports them
(LD_DEBUG=files). Plain http loads the engine without TLS and no OpenSSL;
https addresses, https proxies and a redirect to https load the one with
TLS; paths that send no request load no engine at all. An engine that is
missing or is no engine fails the call at the exchange step with the
loader's reason, status 1.

Also checks the set-up that the suite's second pass uses (CTest's
e2e-tls-engine.* entries): a folder on LD_LIBRARY_PATH where the plain
engine's name leads to the TLS build, so that every plain http test runs on
that build too."""

import os
import re
import shutil
import tempfile
import unittest

from client_support import HAVE_OPENSSL, ForwardProxy, TestPki
from harness import Reply, ScriptedNode, run

PLAIN = os.environ.get("VIRAVI_ENGINE_PLAIN", "libviravi-curl-plain.so")
TLS = os.environ.get("VIRAVI_ENGINE_TLS", "libviravi-curl-tls.so")
ENGINE_DIR = os.environ.get("VIRAVI_ENGINE_DIR")
TLS_FOR_ALL_DIR = os.environ.get("VIRAVI_TLS_ENGINE_FOR_ALL_DIR")
OPENSSL = ("libssl.so", "libcrypto.so")

STATUS = b'{"status":"running","uptime":1,"peer_count":0,"group_count":0}'


def loaded(*args, env=None):
    """Runs viravi with the loader's trace on; returns the result and the
    file names of the objects whose initialisers ran."""
    extra = {"LD_DEBUG": "files"}
    extra.update(env or {})
    result = run(*args, env=extra)
    names = {os.path.basename(path)
             for path in re.findall(r"calling init: (\S+)", result.err)}
    return result, names


def has(names, prefix):
    return any(name.startswith(prefix) for name in names)


def without_trace(err):
    """The program's own standard error, the loader's trace lines removed."""
    return "".join(line for line in err.splitlines(keepends=True)
                   if not re.match(r"\s*\d+:", line))


class NoRequestNoEngine(unittest.TestCase):
    def test_help_errors_and_completion(self):
        for args in (["--help"], ["group", "--help"], ["no-such-command"],
                     ["__complete", "gr"], ["completion", "bash"]):
            with self.subTest(args=args):
                _, names = loaded(*args)
                self.assertFalse(has(names, "libviravi-curl"), names)
                self.assertFalse(any(has(names, lib) for lib in OPENSSL), names)


class PlainHttp(unittest.TestCase):
    def test_plain_http_loads_no_tls(self):
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            result, names = loaded("-n", node.url, "status")
        self.assertEqual(result.status, 0, result.err)
        self.assertIn(PLAIN, names)
        self.assertNotIn(TLS, names)
        self.assertFalse(any(has(names, lib) for lib in OPENSSL + ("libnghttp2",)), names)


@unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
class NeedsTls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = TestPki()
        cls.env = {"SSL_CERT_FILE": cls.pki.ca_file}

    @classmethod
    def tearDownClass(cls):
        cls.pki.close()

    def test_https_address(self):
        with ScriptedNode(default=Reply(200, STATUS), tls=self.pki.server_context()) as node:
            result, names = loaded("-n", node.url, "status", env=self.env)
        self.assertEqual(result.status, 0, result.err)
        self.assertIn(TLS, names)
        self.assertNotIn(PLAIN, names)
        self.assertTrue(has(names, "libssl.so"), names)

    def test_http_address_through_an_https_proxy(self):
        with ScriptedNode(default=Reply(200, STATUS)) as node, \
                ForwardProxy(tls=self.pki.server_context()) as proxy:
            env = dict(self.env, HTTP_PROXY=proxy.url)
            result, names = loaded("-n", f"http://node.test:{node.port}", "status", env=env)
        self.assertEqual(result.status, 0, result.err)
        self.assertIn(TLS, names)
        self.assertNotIn(PLAIN, names)
        self.assertEqual(len(proxy.heads), 1)
        self.assertTrue(proxy.heads[0].startswith(
            f"GET http://node.test:{node.port}/api/v1/status HTTP/1.1\r\n".encode()),
            proxy.heads[0])

    def test_redirect_from_http_to_https_switches_engines_mid_call(self):
        with ScriptedNode(default=Reply(200, b'{"joined":true}'),
                          tls=self.pki.server_context()) as secure, \
                ScriptedNode({"/api/v1/group/join":
                              Reply(307, b"", [("Location", f"{secure.url}/joined")])}) as plain:
            result, names = loaded("-n", plain.url, "group", "join", "G1", env=self.env)
        self.assertEqual(result.status, 0, result.err)
        self.assertIn('"joined": true', result.out)
        self.assertIn(PLAIN, names)
        self.assertIn(TLS, names)
        self.assertEqual([(r.method, r.target, r.body) for r in plain.requests + secure.requests],
                         [("POST", "/api/v1/group/join", b'{"group_id":"G1"}'),
                          ("POST", "/joined", b'{"group_id":"G1"}')])


class Unusable(unittest.TestCase):
    """LD_LIBRARY_PATH comes before the program's own RUNPATH, so a folder on
    it can put something else under an engine's name."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="viravi-engine-")
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def test_an_engine_that_is_not_a_library(self):
        with open(os.path.join(self.dir, PLAIN), "wb") as bad:
            bad.write(b"not a shared object\n")
        env = {"LD_LIBRARY_PATH": self.dir}
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            get = run("-n", node.url, "status", env=env)
            post = run("-n", node.url, "group", "join", "G1", env=env)
            self.assertEqual(node.requests, [])
        path = os.path.join(self.dir, PLAIN)
        self.assertRegex(get.err, "^" + re.escape(
            f'❌ 连接失败: Get "{node.url}/api/v1/status": {path}: ') + r"[^\n]+\n$")
        self.assertRegex(post.err, "^" + re.escape(
            f'❌ 加入失败: 请求失败: Post "{node.url}/api/v1/group/join": {path}: ') + r"[^\n]+\n$")
        self.assertEqual((get.out, get.status, post.out, post.status), ("", 1, "", 1))

    def test_a_library_that_is_not_libcurl(self):
        zlib = "/lib/x86_64-linux-gnu/libz.so.1"
        if not os.path.exists(zlib):
            self.skipTest("no " + zlib)
        shutil.copy(zlib, os.path.join(self.dir, PLAIN))
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            result = run("-n", node.url, "status", env={"LD_LIBRARY_PATH": self.dir})
        self.assertEqual(result.err, f'❌ 连接失败: Get "{node.url}/api/v1/status": '
                                     f'{PLAIN} has no curl_global_init\n')
        self.assertEqual(result.status, 1)

    @unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
    def test_redirect_to_https_without_the_tls_engine(self):
        with open(os.path.join(self.dir, TLS), "wb") as bad:
            bad.write(b"")
        pki = TestPki()
        self.addCleanup(pki.close)
        env = {"LD_LIBRARY_PATH": self.dir, "SSL_CERT_FILE": pki.ca_file}
        with ScriptedNode(default=Reply(200, STATUS), tls=pki.server_context()) as secure, \
                ScriptedNode({"/api/v1/status":
                              Reply(302, b"", [("Location", f"{secure.url}/s")])}) as plain:
            result = run("-n", plain.url, "status", env=env)
            self.assertEqual((len(plain.requests), len(secure.requests)), (1, 0))
        self.assertRegex(result.err, "^" + re.escape(
            f'❌ 连接失败: Get "{secure.url}/s": {os.path.join(self.dir, TLS)}: ') + r"[^\n]+\n$")
        self.assertEqual(result.status, 1)


@unittest.skipUnless(TLS_FOR_ALL_DIR, "VIRAVI_TLS_ENGINE_FOR_ALL_DIR is not set (CTest sets it)")
class TlsEngineForAll(unittest.TestCase):
    def test_plain_http_is_served_by_the_tls_build(self):
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            result, names = loaded("-n", node.url, "status",
                                   env={"LD_LIBRARY_PATH": TLS_FOR_ALL_DIR})
        self.assertEqual(result.status, 0, without_trace(result.err))
        # The plain engine's name, the TLS build's file: OpenSSL comes along.
        self.assertIn(PLAIN, names)
        self.assertTrue(has(names, "libssl.so"), names)
        self.assertEqual(os.path.realpath(os.path.join(TLS_FOR_ALL_DIR, PLAIN)),
                         os.path.realpath(os.path.join(ENGINE_DIR or TLS_FOR_ALL_DIR, TLS)))


if __name__ == "__main__":
    unittest.main()
