"""The development node behind the quick start: every command works against it
and its state carries from one command to the next."""

import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

from harness import free_port, run

DEVNODE = os.path.join(os.path.dirname(__file__), "..", "..", "devnode", "devnode.py")
SELF_DID = "did:wyr:z6MkDevNodeSelf0000000000000000"


class DevNode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.process = subprocess.Popen([sys.executable, DEVNODE, "--port", str(cls.port)],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.url = f"http://127.0.0.1:{cls.port}"
        for _ in range(100):
            try:
                urllib.request.urlopen(cls.url + "/api/v1/status", timeout=1).read()
                break
            except OSError:
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait()

    def viravi(self, *args, status=0):
        result = run("-n", self.url, *args)
        self.assertEqual(result.status, status, (args, result.out, result.err))
        return result.out

    @staticmethod
    def reply(out):
        """The JSON block that follows the command's own line."""
        return json.loads(out[out.index("\n") + 1:])

    def test_every_command_succeeds(self):
        for args in (["status"], ["identity", "show"], ["peer", "list"], ["topic", "list"],
                     ["ack", "status"], ["dht", "register"], ["mailbox", "stats"],
                     ["mailbox", "pull"], ["a2a", "card"], ["a2a", "task-list"],
                     ["group", "list"], ["a2a", "discover", SELF_DID],
                     ["dht", "resolve", SELF_DID], ["a2a", "match", "wyr/dht"],
                     ["a2a", "publish", "--description", "tried by the tests"],
                     ["peer", "connect", "/ip4/10.0.0.9/tcp/4001/p2p/12D3KooWPeerB"],
                     ["message", "send", "12D3KooWPeerB", "hello"]):
            with self.subTest(args=args):
                self.viravi(*args)

    def test_groups_carry_state(self):
        group_id = self.reply(self.viravi("group", "create", "team"))["group_id"]
        self.assertIn(f"team (ID: {group_id}, 成员: 1)", self.viravi("group", "list"))
        self.viravi("group", "send", group_id, "hi")
        self.assertEqual(json.loads(self.viravi("group", "info", group_id))["message_count"], 1)
        self.viravi("group", "leave", group_id)
        self.assertIn(f"(ID: {group_id}, 成员: 0)", self.viravi("group", "list"))
        self.viravi("group", "info", "no-such-group", status=1)

    def test_tasks_and_mailbox_carry_state(self):
        task = self.reply(self.viravi("a2a", "task-send", SELF_DID, "do it"))
        self.assertEqual(json.loads(self.viravi("a2a", "task-get", task["id"]))["state"],
                         "submitted")
        self.assertIn(task["id"], self.viravi("a2a", "task-list"))
        self.viravi("a2a", "task-cancel", task["id"])
        self.assertEqual(json.loads(self.viravi("a2a", "task-get", task["id"]))["state"],
                         "canceled")
        self.viravi("mailbox", "deliver", SELF_DID, "note to self")
        pulled = self.reply(self.viravi("mailbox", "pull"))
        self.assertEqual([m["text"] for m in pulled["messages"]], ["note to self"])


if __name__ == "__main__":
    unittest.main()
