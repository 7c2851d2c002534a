"""viravi through a real forward proxy from Debian, tinyproxy, to a real
nginx, both started here as the current user: plain http relayed by the
proxy, https through a CONNECT tunnel. The proxy's log shows it carried
each request; nginx's log shows what arrived."""

import unittest

from client_support import HAVE_OPENSSL, TestPki
from harness import run
from real_servers import NGINX, PASSWORD, PROXIED_HOST, TINYPROXY, USER, Nginx, Tinyproxy

nginx = proxy = pki = None

JOINED = "✅ 已加入群组: G1\n{\n  \"joined\": true\n}\n"


def setUpModule():
    global nginx, proxy, pki
    if not (NGINX and TINYPROXY and HAVE_OPENSSL):
        raise unittest.SkipTest("needs nginx and tinyproxy (Debian packages nginx and "
                                "tinyproxy-bin) and the openssl command")
    pki = TestPki()
    try:
        nginx = Nginx(pki.issue("nginx", f"IP:{PROXIED_HOST}"))
        proxy = Tinyproxy()
    except BaseException:
        if nginx:
            nginx.close()
        pki.close()
        raise


def tearDownModule():
    proxy.close()
    nginx.close()
    pki.close()


class ThroughTheProxy(unittest.TestCase):
    def test_plain_http_is_relayed(self):
        address = f"http://{PROXIED_HOST}:{nginx.plain_port}"
        proxy_mark, nginx_mark = proxy.log.mark(), nginx.log.mark()
        result = run("-n", address, "group", "join", "G1", env={"HTTP_PROXY": proxy.url})
        self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
        self.assertEqual(proxy.requests_since(proxy_mark, 1),
                         [f"POST {address}/api/v1/group/join HTTP/1.1"])
        [seen] = nginx.requests_since(nginx_mark, 1)
        self.assertEqual((seen["protocol"], seen["method"], seen["body"]),
                         ("HTTP/1.1", "POST", '{"group_id":"G1"}'))

    def test_https_goes_through_a_connect_tunnel(self):
        # HTTP/2 and the node's credentials travel inside the tunnel.
        authority = f"{PROXIED_HOST}:{nginx.tls_port}"
        proxy_mark, nginx_mark = proxy.log.mark(), nginx.log.mark()
        result = run("-n", f"https://{USER}:{PASSWORD}@{authority}", "group", "join", "G1",
                     env={"HTTPS_PROXY": proxy.url, "HTTP_PROXY": "127.0.0.1:1",
                          "SSL_CERT_FILE": pki.ca_file})
        self.assertEqual((result.out, result.err, result.status), (JOINED, "", 0))
        self.assertEqual(proxy.requests_since(proxy_mark, 1), [f"CONNECT {authority} HTTP/1.1"])
        [seen] = nginx.requests_since(nginx_mark, 1)
        self.assertEqual((seen["protocol"], seen["method"], seen["user"], seen["body"]),
                         ("HTTP/2.0", "POST", USER, '{"group_id":"G1"}'))


if __name__ == "__main__":
    unittest.main()
