"""Which build of the HTTP engine serves a request, seen from the outside:
the shared objects a run initialises, as the dynamic loader reports them
(LD_DEBUG=files). Plain http loads the engine without TLS and no OpenSSL;
https addresses, https proxies and a redirect to https load the one with
TLS; paths that send no request load no engine at all. An engine that is
missing or is no engine fails the call at the exchange step with the
loader's reason, status 1.

The program takes its engine from beside its own file and from nowhere
else, so the tests that swap engines copy it into a layout of their own.
Also checks the layout that the suite's second pass uses (CTest's
e2e-tls-engine.* entries): a copy of the program whose engine folder has both
engines' names lead to the TLS build, so that every plain http test runs on
that build too."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from client_support import HAVE_OPENSSL, ForwardProxy, TestPki
from harness import (VIRAVI, Reply, Result, ScriptedNode, check_no_sanitizer_report, clean_env,
                     run)

PLAIN = os.environ.get("E2E_ENGINE_PLAIN", "libviravi-curl-plain.so")
TLS = os.environ.get("E2E_ENGINE_TLS", "libviravi-curl-tls.so")
# The build tree's engine folder, and a copy of the program whose engine
# folder holds the TLS build under both names (CTest sets both).
ENGINE_DIR = os.environ.get("E2E_ENGINE_DIR")
TLS_FOR_ALL_PROGRAM = os.environ.get("E2E_TLS_ENGINE_FOR_ALL_PROGRAM")
# The engine's folder relative to the program's, once installed.
FROM_BIN = os.environ.get("E2E_ENGINE_FROM_BIN")
# The multiarch folder of the program's own architecture, which a cross build
# (run under emulation) does not share with the machine.
LIBRARY_ARCHITECTURE = os.environ.get("E2E_LIBRARY_ARCHITECTURE") or "x86_64-linux-gnu"
OPENSSL = ("libssl.so", "libcrypto.so")

STATUS = b'{"status":"running","uptime":1,"peer_count":0,"group_count":0}'


def run_program(program, *args, env=None):
    """Runs the given copy of viravi as harness.run runs the one under test."""
    proc = subprocess.run([program, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          env=clean_env(env), timeout=60)
    check_no_sanitizer_report(proc.returncode, proc.stderr)
    return Result(proc.stdout, proc.stderr, proc.returncode)


def layout(prefix, engines):
    """Puts a copy of viravi in `prefix`/bin and its engine folder where the
    program looks for it, holding `engines` (file name -> path of the file to
    link there); returns the copy's path."""
    os.makedirs(os.path.join(prefix, "bin"), exist_ok=True)
    program = os.path.join(prefix, "bin", "viravi")
    shutil.copy(VIRAVI, program)
    folder = os.path.normpath(os.path.join(prefix, "bin", FROM_BIN))
    os.makedirs(folder, exist_ok=True)
    for name, source in engines.items():
        os.symlink(source, os.path.join(folder, name))
    return program


def loaded(*args, env=None, program=None):
    """Runs viravi (or the given copy) with the loader's trace on; returns
    the result and the file names of the objects whose initialisers ran."""
    extra = {"LD_DEBUG": "files"}
    extra.update(env or {})
    result = run_program(program or VIRAVI, *args, env=extra)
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


@unittest.skipUnless(ENGINE_DIR and FROM_BIN, "E2E_ENGINE_DIR is not set (CTest sets it)")
class InstalledLayout(unittest.TestCase):
    """The program finds its engine relative to its own file, wherever the
    two are put side by side as `cmake --install` puts them, and through a
    link to the program from anywhere else."""

    def test_a_copy_in_another_prefix_and_a_link_to_it(self):
        with tempfile.TemporaryDirectory(prefix="viravi-prefix-") as prefix:
            os.mkdir(os.path.join(prefix, "bin"))
            program = os.path.join(prefix, "bin", "viravi")
            shutil.copy(VIRAVI, program)
            engines = os.path.normpath(os.path.join(prefix, "bin", FROM_BIN))
            os.makedirs(engines)
            for name in (PLAIN, TLS):
                shutil.copy(os.path.join(ENGINE_DIR, name), engines)
            os.mkdir(os.path.join(prefix, "elsewhere"))
            link = os.path.join(prefix, "elsewhere", "viravi")
            os.symlink(program, link)
            with ScriptedNode(default=Reply(200, STATUS)) as node:
                for path in (program, link):
                    with self.subTest(path=path):
                        result = subprocess.run(
                            [path, "-n", node.url, "status"], capture_output=True,
                            env=clean_env(), timeout=60)
                        check_no_sanitizer_report(result.returncode, result.stderr)
                        self.assertEqual(result.returncode, 0, result.stderr.decode())
                        self.assertIn("running", result.stdout.decode())


@unittest.skipUnless(ENGINE_DIR and FROM_BIN, "E2E_ENGINE_DIR is not set (CTest sets it)")
class Unusable(unittest.TestCase):
    """A copy of the program whose engine folder holds something else under
    one engine's name and the real other engine."""

    def setUp(self):
        self._prefix = tempfile.TemporaryDirectory(prefix="viravi-engine-")
        self.program = layout(self._prefix.name,
                              {name: os.path.join(ENGINE_DIR, name) for name in (PLAIN, TLS)})
        # As the program names it in its messages: from its own folder.
        self.dir = os.path.join(self._prefix.name, "bin", FROM_BIN)

    def replace(self, name, content):
        os.unlink(os.path.join(self.dir, name))
        with open(os.path.join(self.dir, name), "wb") as file:
            file.write(content)

    def tearDown(self):
        self._prefix.cleanup()

    def test_an_engine_that_is_not_a_library(self):
        self.replace(PLAIN, b"not a shared object\n")
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            get = run_program(self.program, "-n", node.url, "status")
            post = run_program(self.program, "-n", node.url, "group", "join", "G1")
            self.assertEqual(node.requests, [])
        path = os.path.join(self.dir, PLAIN)
        self.assertRegex(get.err, "^" + re.escape(
            f'❌ 连接失败: Get "{node.url}/api/v1/status": {path}: ') + r"[^\n]+\n$")
        self.assertRegex(post.err, "^" + re.escape(
            f'❌ 加入失败: 请求失败: Post "{node.url}/api/v1/group/join": {path}: ') + r"[^\n]+\n$")
        self.assertEqual((get.out, get.status, post.out, post.status), ("", 1, "", 1))

    def test_a_library_that_is_not_libcurl(self):
        zlib = f"/lib/{LIBRARY_ARCHITECTURE}/libz.so.1"
        if not os.path.exists(zlib):
            self.skipTest("no " + zlib)
        os.unlink(os.path.join(self.dir, PLAIN))
        shutil.copy(zlib, os.path.join(self.dir, PLAIN))
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            result = run_program(self.program, "-n", node.url, "status")
        self.assertEqual(result.err, f'❌ 连接失败: Get "{node.url}/api/v1/status": '
                                     f'{PLAIN} has no curl_global_init\n')
        self.assertEqual(result.status, 1)

    def test_a_tls_engine_built_without_tls(self):
        # What a build on a machine without OpenSSL's or nghttp2's headers
        # would have made: the call names what is missing and how to
        # rebuild, not the first libcurl option the engine refuses.
        os.unlink(os.path.join(self.dir, TLS))
        os.symlink(os.path.join(ENGINE_DIR, PLAIN), os.path.join(self.dir, TLS))
        result = run_program(self.program, "-n", "https://127.0.0.1:1", "status")
        self.assertEqual(result.err, '❌ 连接失败: Get "https://127.0.0.1:1/api/v1/status": '
                         f'the HTTP engine {os.path.join(self.dir, TLS)} was built without TLS; '
                         'build viravi again with libssl-dev installed\n')
        self.assertEqual((result.out, result.status), ("", 1))

    @unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
    def test_redirect_to_https_without_the_tls_engine(self):
        self.replace(TLS, b"")
        pki = TestPki()
        self.addCleanup(pki.close)
        env = {"SSL_CERT_FILE": pki.ca_file}
        with ScriptedNode(default=Reply(200, STATUS), tls=pki.server_context()) as secure, \
                ScriptedNode({"/api/v1/status":
                              Reply(302, b"", [("Location", f"{secure.url}/s")])}) as plain:
            result = run_program(self.program, "-n", plain.url, "status", env=env)
            self.assertEqual((len(plain.requests), len(secure.requests)), (1, 0))
        self.assertRegex(result.err, "^" + re.escape(
            f'❌ 连接失败: Get "{secure.url}/s": {os.path.join(self.dir, TLS)}: ') + r"[^\n]+\n$")
        self.assertEqual(result.status, 1)


@unittest.skipUnless(TLS_FOR_ALL_PROGRAM and ENGINE_DIR and FROM_BIN,
                     "E2E_TLS_ENGINE_FOR_ALL_PROGRAM is not set (CTest sets it)")
class TlsEngineForAll(unittest.TestCase):
    def test_plain_http_is_served_by_the_tls_build(self):
        with ScriptedNode(default=Reply(200, STATUS)) as node:
            result, names = loaded("-n", node.url, "status", program=TLS_FOR_ALL_PROGRAM)
        self.assertEqual(result.status, 0, without_trace(result.err))
        # The plain engine's name, the TLS build's file: OpenSSL comes along.
        self.assertIn(PLAIN, names)
        self.assertTrue(has(names, "libssl.so"), names)
        folder = os.path.join(os.path.dirname(TLS_FOR_ALL_PROGRAM), FROM_BIN)
        self.assertEqual(os.path.realpath(os.path.join(folder, PLAIN)),
                         os.path.realpath(os.path.join(ENGINE_DIR, TLS)))


if __name__ == "__main__":
    unittest.main()
