"""The hidden completion request run by the real binary: IDs looked up on a
node, silence when the node cannot help, and the scripts it writes."""

import json
import time
import unittest

from harness import Reply, ScriptedNode, StalledNode, free_port, run

GROUPS = json.dumps([
    {"group_id": "grp-1", "name": "alpha", "members": 2},
    {"group_id": "grp-2", "name": "beta\x1b]0;pwned\x07 team"},
    {"group_id": "has space", "name": "dropped"},
    {"name": "no id"},
]).encode()
PEERS = b'{"count":2,"peers":["12D3KooWA","12D3KooWB"]}'
GROUP_IDS = "grp-1\talpha\ngrp-2\tbeta ]0;pwned  team\n:nofile\n"
NOTHING = ":nofile\n"


def complete(*words, node=None, request="__complete"):
    args = [request]
    if node is not None:
        args += ["--node", node]
    return run(*args, *words)


class NodeLookupTest(unittest.TestCase):
    def test_ids_from_the_node(self):
        routes = {"/api/v1/group/list": Reply(body=GROUPS), "/api/v1/peers": Reply(body=PEERS)}
        cases = [
            (["group", "info", ""], GROUP_IDS),
            (["group", "join", "--id", ""], GROUP_IDS),
            (["group", "leave", "-i", "grp-1"], "grp-1\talpha\n:nofile\n"),
            (["group", "send", "--id=g"], "--id=grp-1\talpha\n--id=grp-2\tbeta ]0;pwned  team\n"
                                          ":nofile\n"),
            (["group", "send", "-g", "grp-1", ""], NOTHING),  # the message is free text
            (["message", "send", ""], "12D3KooWA\n12D3KooWB\n:nofile\n"),
            (["message", "send", "-p", "12D3KooWB"], "12D3KooWB\n:nofile\n"),
            (["message", "send", "P", ""], NOTHING),
        ]
        with ScriptedNode(routes) as node:
            for words, expected in cases:
                with self.subTest(words=words):
                    result = complete(*words, node=node.url)
                    self.assertEqual((result.out, result.err, result.status), (expected, "", 0))
            self.assertEqual(complete("group", "info", "", node=node.url,
                                      request="__completeNoDesc").out,
                             "grp-1\ngrp-2\n:nofile\n")
            targets = {r.target for r in node.requests}
            self.assertEqual(targets, {"/api/v1/group/list", "/api/v1/peers"})

    def test_node_that_cannot_help_offers_nothing_silently(self):
        bad_replies = [Reply(500, b'{"error":"down"}'), Reply(200, b"not json"),
                       Reply(200, b'{"groups":[]}'), Reply(301, b"", [("Location", "/x")])]
        for reply in bad_replies:
            with self.subTest(status=reply.status, body=reply.body):
                with ScriptedNode(default=reply) as node:
                    result = complete("group", "join", "", node=node.url)
                self.assertEqual((result.out, result.err, result.status), (NOTHING, "", 0))
        for address in [f"http://127.0.0.1:{free_port()}", "http://bad host", "ftp://x"]:
            with self.subTest(address=address):
                result = complete("group", "info", "", node=address)
                self.assertEqual((result.out, result.err, result.status), (NOTHING, "", 0))

    def test_stalled_node_is_given_up_after_about_a_second(self):
        with StalledNode() as node:
            started = time.monotonic()
            result = complete("group", "info", "", node=node.url)
            elapsed = time.monotonic() - started
        self.assertEqual((result.out, result.err, result.status), (NOTHING, "", 0))
        # Generous bound: only proves the look-up is not the 5-minute GET deadline.
        self.assertLess(elapsed, 20)

    def test_no_lookup_where_nothing_is_wanted(self):
        with ScriptedNode() as node:
            for words in (["group", "list", ""], ["group", "create", ""], ["gr"],
                          ["group", "info", "-"], ["status", ""]):
                complete(*words, node=node.url)
            self.assertEqual(node.requests, [])


class ScriptTest(unittest.TestCase):
    def test_every_shell_gets_a_script_that_calls_back(self):
        for shell in ("bash", "zsh", "fish", "powershell"):
            for flags, request in (([], "__complete "), (["--no-descriptions"], "__completeNoDesc ")):
                with self.subTest(shell=shell, flags=flags):
                    result = run("completion", shell, *flags)
                    self.assertEqual((result.err, result.status), ("", 0))
                    self.assertIn(request, result.out)
                    other = "__completeNoDesc " if request == "__complete " else "__complete "
                    self.assertNotIn(other, result.out)


if __name__ == "__main__":
    unittest.main()
