"""HTTPS against the system's trusted certificates, with no variable naming
any: the hashed directory /etc/ssl/certs is what viravi reads then, and it
must decide exactly as the whole bundle /etc/ssl/certs/ca-certificates.crt
did. Each case runs twice, once with the system's store as viravi takes it
and once with the bundle named through SSL_CERT_FILE (the bundle and the
directory: how every call trusted while the bundle was parsed whole), and
both must give the same answer, the one expected.

The stores are made by update-ca-certificates from a few of the system's
CAs (all of them take it half a minute on a busy machine, and the cases
need only the layout), with the test CA added the way an administrator adds
one (a .crt file in /usr/local/share/ca-certificates). They live in
temporary directories and are seen as /etc/ssl/certs only inside private
mount namespaces (unshare -m and bind mounts), so the machine's own store is
never changed. That needs root."""

import os
import shutil
import subprocess
import tempfile
import unittest

from client_support import HAVE_OPENSSL, ForwardProxy, TestPki
from harness import VIRAVI, Reply, Result, ScriptedNode, check_no_sanitizer_report, clean_env

SYSTEM_DIRECTORY = "/etc/ssl/certs"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
LOCAL_DIRECTORY = "/usr/local/share/ca-certificates"
HOOKS_DIRECTORY = "/etc/ca-certificates/update.d"
UPDATE_CA_CERTIFICATES = (shutil.which("update-ca-certificates") or
                          shutil.which("update-ca-certificates", path="/usr/sbin:/usr/bin"))

# Mounts the store named by $1 over the system's places and runs the rest.
# update-ca-certificates' hooks see an empty directory: they would act
# outside the namespace (ca-certificates-java's records pending updates).
_IN_STORE = """
mount --bind "$1/certs" /etc/ssl/certs &&
mount --bind "$1/local" /usr/local/share/ca-certificates &&
if [ -d /etc/ca-certificates/update.d ]; then
  mount --bind "$1/hooks" /etc/ca-certificates/update.d
fi && shift && exec "$@"
"""


def in_store(store, *command):
    """`command` run in a private mount namespace that sees `store` as the
    system's trusted certificates."""
    return ["unshare", "--mount", "--propagation", "private", "--",
            "sh", "-c", _IN_STORE, "sh", store, *command]


def _why_no_namespace():
    """Why stores cannot be swapped in here, or None when they can."""
    if os.geteuid() != 0:
        return "needs root: a private mount namespace over /etc/ssl/certs"
    if shutil.which("unshare") is None:
        return "needs unshare (package util-linux)"
    if UPDATE_CA_CERTIFICATES is None or not os.path.isdir(SYSTEM_DIRECTORY) or \
            not os.path.isdir(LOCAL_DIRECTORY):
        return "needs update-ca-certificates and its directories (package ca-certificates)"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        return "unshare -m is not permitted here: " + probe.stderr.strip()
    return None


WHY_NO_NAMESPACE = _why_no_namespace()


SYSTEM_CAS_KEPT = 8


def make_store(path, base=None, local_ca=None):
    """A store at `path` (certs/, local/, hooks/ and the CA list
    ca-certificates.conf): the first few CAs of the system's list, as
    update-ca-certificates builds a store afresh, or a copy of the store
    `base`; then `local_ca` (a PEM file), when given, is added with
    update-ca-certificates as an administrator adds one."""
    if base is None:
        for part in ("certs", "local", "hooks"):
            os.makedirs(os.path.join(path, part))
        with open("/etc/ca-certificates.conf") as system_list:
            kept = [line for line in system_list
                    if line.strip() and not line.startswith(("#", "!"))][:SYSTEM_CAS_KEPT]
        with open(os.path.join(path, "ca-certificates.conf"), "w") as kept_list:
            kept_list.writelines(kept)
        _update(path, "--fresh")
    else:
        shutil.copytree(base, path, symlinks=True)
    if local_ca is not None:
        shutil.copy(local_ca, os.path.join(path, "local", "viravi-test-ca.crt"))
        _update(path)
    return path


def _update(store, *options):
    command = in_store(store, UPDATE_CA_CERTIFICATES, "--certsconf",
                       os.path.join(store, "ca-certificates.conf"), *options)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("update-ca-certificates failed: " + done.stdout + done.stderr)


def run_in(store, *args, env=None):
    """viravi run with `store` as the system's trusted certificates and only
    the trust variables `env` names."""
    environment = clean_env(env)
    for name in ("SSL_CERT_FILE", "SSL_CERT_DIR"):
        if name not in (env or {}):
            environment.pop(name, None)
    proc = subprocess.run(in_store(store, VIRAVI, *args), stdin=subprocess.DEVNULL,
                          capture_output=True, env=environment, timeout=60)
    check_no_sanitizer_report(proc.returncode, proc.stderr)
    return Result(proc.stdout, proc.stderr, proc.returncode)


def refusal(url, reason):
    return (f'❌ 连接失败: Get "{url}/api/v1/status": tls: failed to verify certificate: '
            f"{reason}\n")


UNKNOWN_ISSUER = "SSL certificate problem: unable to get local issuer certificate"

# How every call trusted before: the bundle parsed whole, and the directory.
WHOLE_BUNDLE = {"SSL_CERT_FILE": SYSTEM_BUNDLE}


@unittest.skipUnless(HAVE_OPENSSL, "needs the openssl command")
@unittest.skipIf(WHY_NO_NAMESPACE, WHY_NO_NAMESPACE)
class SystemStore(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pki = TestPki()
        cls._dir = tempfile.TemporaryDirectory(prefix="viravi-stores-")
        try:
            d = cls._dir.name
            cls.system = make_store(os.path.join(d, "system"))
            cls.added = make_store(os.path.join(d, "added"), cls.system, cls.pki.ca_file)
        except BaseException:
            cls._dir.cleanup()
            cls.pki.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls._dir.cleanup()
        cls.pki.close()

    def store_path(self, name):
        path = os.path.join(self._dir.name, name)
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def assert_same_in_both_ways(self, store, args, expected_status, expected_err,
                                 extra_env=None):
        """viravi answers the same with the system's store as it takes it and
        with the whole bundle named, and that answer is the one expected
        (`expected_err` None: whatever the successful run says)."""
        results = {}
        for way, env in (("system store", {}), ("whole bundle", WHOLE_BUNDLE)):
            result = run_in(store, *args, env={**env, **(extra_env or {})})
            results[way] = (result.status, result.err)
            self.assertEqual(result.status, expected_status, f"{way}: {result.err}")
            if expected_err is not None:
                self.assertEqual(result.err, expected_err, way)
        self.assertEqual(results["system store"], results["whole bundle"])

    def test_store_is_laid_out_as_update_ca_certificates_does(self):
        """The premise of the cases below: the test CA is in both the bundle
        and the directory, under its hashed name, only in the store it was
        added to."""
        ca_subject_hash = subprocess.run(
            ["openssl", "x509", "-in", self.pki.ca_file, "-noout", "-subject_hash"],
            capture_output=True, text=True, check=True).stdout.strip()
        with open(self.pki.ca_file) as ca:
            ca_pem = ca.read().strip()
        for store, present in ((self.system, False), (self.added, True)):
            with self.subTest(os.path.basename(store)):
                certs = os.path.join(store, "certs")
                with open(os.path.join(certs, "ca-certificates.crt")) as bundle:
                    self.assertEqual(ca_pem in bundle.read(), present)
                self.assertEqual(os.path.lexists(os.path.join(certs, ca_subject_hash + ".0")),
                                 present)
                hashed = [n for n in os.listdir(certs) if n.endswith(".0")]
                self.assertGreaterEqual(len(hashed), SYSTEM_CAS_KEPT + present)

    def test_verification_outcomes_match_the_whole_bundle(self):
        pki = self.pki
        intermediate = pki.issue_intermediate("intermediate")
        by_intermediate = pki.issue("by-intermediate", "IP:127.0.0.1", issuer="intermediate")
        cases = [
            ("chain to a root in the store", self.added, pki.server, None),
            ("intermediate served", self.added,
             pki.chain("served-chain", by_intermediate, intermediate[0]), None),
            ("intermediate not served", self.added, by_intermediate, UNKNOWN_ISSUER),
            ("root not in the store", self.system, pki.server, UNKNOWN_ISSUER),
            ("expired", self.added, pki.issue_expired(),
             "SSL certificate problem: certificate has expired"),
            ("wrong name", self.added, pki.stranger,
             "SSL: no alternative certificate subject name matches target host name "
             "'127.0.0.1'"),
            ("self-signed", self.added, pki.self_signed("self", "IP:127.0.0.1"),
             "SSL certificate problem: self-signed certificate"),
        ]
        for name, store, certificate, reason in cases:
            with self.subTest(name), ScriptedNode(default=Reply(200, b"{}"),
                                                  tls=pki.server_context(certificate)) as node:
                self.assert_same_in_both_ways(
                    store, ("-n", node.url, "status"), 1 if reason else 0,
                    refusal(node.url, reason) if reason else None)
                self.assertEqual(len(node.requests), 0 if reason else 2)

    def test_https_proxy_is_verified_against_the_same_store(self):
        cases = [
            ("proxy certificate from a root in the store", self.pki.server, 0),
            ("self-signed proxy certificate", self.pki.self_signed("proxy", "IP:127.0.0.1"), 1),
        ]
        for name, certificate, status in cases:
            with self.subTest(name), ScriptedNode(default=Reply(200, b"{}")) as node, \
                    ForwardProxy(tls=self.pki.server_context(certificate)) as proxy:
                self.assert_same_in_both_ways(
                    self.added, ("-n", f"http://node.test:{node.port}", "status"), status, None,
                    extra_env={"HTTP_PROXY": proxy.url})
                self.assertEqual(len(node.requests), 2 if status == 0 else 0)

    def test_hashed_directory_replaces_the_bundle_and_a_bundle_alone_still_serves(self):
        """What is read depends on how the system lays its store out: a
        directory with hashed names is read instead of the bundle, and a
        system with the bundle alone keeps it."""
        bundle_only = self.store_path("bundle-only")
        os.makedirs(os.path.join(bundle_only, "certs"))
        shutil.copytree(os.path.join(self.added, "local"), os.path.join(bundle_only, "local"))
        os.makedirs(os.path.join(bundle_only, "hooks"))
        shutil.copy(os.path.join(self.added, "certs", "ca-certificates.crt"),
                    os.path.join(bundle_only, "certs"))
        # A bundle that holds a CA its directory lacks, which
        # update-ca-certificates never leaves behind.
        stale_directory = self.store_path("stale-directory")
        shutil.copytree(self.system, stale_directory, symlinks=True)
        shutil.copy(os.path.join(self.added, "certs", "ca-certificates.crt"),
                    os.path.join(stale_directory, "certs"))
        cases = [
            ("the bundle alone, no hashed names", bundle_only, 0),
            ("a bundle the hashed directory disagrees with", stale_directory, 1),
        ]
        with ScriptedNode(default=Reply(200, b"{}"), tls=self.pki.server_context()) as node:
            for name, store, status in cases:
                with self.subTest(name):
                    result = run_in(store, "-n", node.url, "status")
                    self.assertEqual(result.status, status, result.err)
                    if status:
                        self.assertEqual(result.err, refusal(node.url, UNKNOWN_ISSUER))

    def test_each_variable_replaces_one_of_the_system_places(self):
        """SSL_CERT_FILE replaces the bundle and SSL_CERT_DIR the directory,
        each leaving the other of the system's places in use, as OpenSSL
        itself takes them."""
        other = TestPki("another test CA")  # a name of its own: CAs are looked up by name
        self.addCleanup(other.close)
        empty = self.store_path("empty-directory")
        os.makedirs(empty)
        cases = [
            ("SSL_CERT_FILE naming the CA", self.system, {"SSL_CERT_FILE": self.pki.ca_file}, 0),
            ("SSL_CERT_FILE naming another CA, the CA in the store", self.added,
             {"SSL_CERT_FILE": other.ca_file}, 0),
            ("SSL_CERT_DIR naming the CA", self.system, {"SSL_CERT_DIR": self.pki.ca_dir}, 0),
            ("SSL_CERT_DIR naming an empty directory, the CA in the store", self.added,
             {"SSL_CERT_DIR": empty}, 0),
            ("both naming another CA, the CA in the store", self.added,
             {"SSL_CERT_FILE": other.ca_file, "SSL_CERT_DIR": other.ca_dir}, 1),
        ]
        with ScriptedNode(default=Reply(200, b"{}"), tls=self.pki.server_context()) as node:
            for name, store, env, status in cases:
                with self.subTest(name):
                    result = run_in(store, "-n", node.url, "status", env=env)
                    self.assertEqual(result.status, status, result.err)
                    if status:
                        self.assertEqual(result.err, refusal(node.url, UNKNOWN_ISSUER))


if __name__ == "__main__":
    unittest.main()
