"""TLS that must fail, against a real server: haproxy from Debian, one
port per fault, in front of a scripted node that records what reaches it.
Each fault is one failure line naming it, exit status 1, nothing on standard
output, and no request at the node."""

import os
import unittest

from backend_node import BackendNode
from client_support import HAVE_OPENSSL, TestPki
from harness import run
from real_servers import HAPROXY, Haproxy, combined_pem

NAMES = "DNS:localhost,IP:127.0.0.1"

node = haproxy = pki = None
ports = {}


def setUpModule():
    global node, haproxy, pki
    if not (HAPROXY and HAVE_OPENSSL):
        raise unittest.SkipTest("needs haproxy (Debian package haproxy) and the openssl command")
    pki = TestPki()
    d = pki.path
    leaf, leaf_key, intermediate = pki.issue_via_intermediate("chained", NAMES)
    frontends = {
        "expired": combined_pem(d, *pki.issue_expired(), name="expired-all.pem"),
        "not yet valid": combined_pem(
            d, *pki.issue_dated("future", "20990101000000Z", "20990102000000Z"),
            name="future-all.pem"),
        "wrong name": combined_pem(d, *pki.stranger, name="stranger-all.pem"),
        "self-signed": combined_pem(d, *pki.issue_self_signed("alone", NAMES),
                                    name="alone-all.pem"),
        "missing intermediate": combined_pem(d, leaf, leaf_key, name="chained-alone.pem"),
        "TLS 1.0 only": combined_pem(d, *pki.server, name="server-all.pem"),
        "client certificate demanded": combined_pem(d, *pki.server, name="server-all.pem"),
        "whole chain": combined_pem(d, leaf, intermediate, leaf_key, name="chained-all.pem"),
    }
    options = {name: f"crt {pem} alpn h2,http/1.1" for name, pem in frontends.items()}
    # OpenSSL 3 allows TLS 1.0 only at security level 0.
    options["TLS 1.0 only"] += " ssl-min-ver TLSv1.0 ssl-max-ver TLSv1.0 ciphers DEFAULT:@SECLEVEL=0"
    options["client certificate demanded"] += f" verify required ca-file {pki.ca_file}"
    node = BackendNode()
    try:
        haproxy = Haproxy(None, node.port, list(options.values()))
    except BaseException:
        node.close()
        pki.close()
        raise
    ports.update(zip(options, haproxy.ports))


def tearDownModule():
    haproxy.close()
    node.close()
    pki.close()


class TlsFailures(unittest.TestCase):
    def test_each_fault_is_one_line_and_nothing_is_sent(self):
        cases = [
            # fault, what the reason must say
            ("expired", "certificate has expired"),
            ("not yet valid", "certificate is not yet valid"),
            ("wrong name", "no alternative certificate subject name matches target host name"),
            ("self-signed", "self-signed certificate"),
            ("missing intermediate", "unable to get local issuer certificate"),
            # OpenSSL names the first thing of TLS 1.0 it refuses: the old
            # signature algorithm.
            ("TLS 1.0 only", "tls: handshake failed: "),
            ("client certificate demanded", "remote error: tls: certificate required"),
        ]
        env = {"SSL_CERT_FILE": pki.ca_file}
        for fault, says in cases:
            # Through localhost the first address tried is ::1, where
            # nothing listens: its refusal must not stand for the fault.
            for host in ("127.0.0.1", "localhost"):
                for args, operation, prefix in [
                        (("status",), "Get", "❌ 连接失败: "),
                        (("group", "join", "G1"), "Post", "❌ 加入失败: 请求失败: ")]:
                    with self.subTest(fault=fault, host=host, command=args[0]):
                        mark = node.mark()
                        address = f"https://{host}:{ports[fault]}"
                        result = run("-n", address, *args, env=env)
                        self.assertEqual((result.out, result.status), ("", 1))
                        path = "/api/v1/status" if operation == "Get" else "/api/v1/group/join"
                        self.assertRegex(result.err, r"\A[^\n]+\n\Z")
                        self.assertTrue(result.err.startswith(
                            f'{prefix}{operation} "{address}{path}": '), result.err)
                        self.assertIn("tls: ", result.err)
                        self.assertIn(says, result.err)
                        self.assertNotIn("refused", result.err)
                        self.assertEqual(node.requests_since(mark, settle=0.05), [])

    def test_the_whole_chain_is_trusted(self):
        mark = node.mark()
        result = run("-n", f"https://localhost:{ports['whole chain']}", "group", "join", "G1",
                     env={"SSL_CERT_FILE": pki.ca_file})
        self.assertEqual((result.err, result.status), ("", 0))
        self.assertEqual([(r.method, r.body) for r in node.requests_since(mark)],
                         [("POST", b'{"group_id":"G1"}')])


if __name__ == "__main__":
    unittest.main()
