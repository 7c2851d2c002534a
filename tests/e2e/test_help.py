"""Help texts of every command, through every way of asking for them."""

import unittest

import tree
from harness import run

ROOT_HELP = """\
控制和管理 WYR 节点 — 去中心化通信网络管理工具

Usage:
  viravi [command]

Available Commands:
  a2a         Agent-to-Agent 通信
  ack         消息确认 (ACK) 管理
  completion  Generate the autocompletion script for the specified shell
  dht         DHT 操作
  group       群组管理
  help        Help about any command
  identity    身份管理
  mailbox     邮箱操作
  message     消息操作
  peer        节点管理
  status      查看节点状态
  topic       Gossipsub 主题管理

Flags:
  -h, --help          help for viravi
  -n, --node string   WYR 节点 API 地址 (default "http://127.0.0.1:4002")

Use "viravi [command] --help" for more information about a command.
"""

STATUS_HELP = """\
查看节点状态

Usage:
  viravi status [flags]

Flags:
  -h, --help   help for status

Global Flags:
  -n, --node string   WYR 节点 API 地址 (default "http://127.0.0.1:4002")
"""

GROUP_HELP = """\
群组管理

Usage:
  viravi group [command]

Available Commands:
  create      创建群组
  info        查看群组信息
  join        加入群组
  leave       退出群组
  list        列出群组
  send        发送群组消息

Flags:
  -h, --help   help for group

Global Flags:
  -n, --node string   WYR 节点 API 地址 (default "http://127.0.0.1:4002")

Use "viravi group [command] --help" for more information about a command.
"""

MESSAGE_SEND_FLAGS = """\
Flags:
  -h, --help          help for send
  -p, --peer string   目标节点 PeerID
  -t, --text string   消息内容
"""

A2A_PUBLISH_FLAGS = """\
Flags:
      --caps strings         能力列表 (逗号分隔)
      --description string   Agent 描述
  -h, --help                 help for publish
      --name string          Agent 名称
"""

SHELLS = ("bash", "zsh", "fish", "powershell")


def flags_section(text):
    """The "Flags:" section of a help text, up to its blank line."""
    start = text.index("\nFlags:\n") + 1
    end = text.find("\n\n", start)
    return text[start:end + 1] if end >= 0 else text[start:]


def help_routes(cmd):
    """Every command line that must show exactly the help text of cmd."""
    words = cmd.words
    routes = [words + ["--help"], words + ["-h"], ["help"] + words]
    if not cmd.handler:
        routes.append(words)
    return routes


class HelpTestCase(unittest.TestCase):
    maxDiff = None

    def assertShows(self, args, expected):
        res = run(*args)
        self.assertEqual(res.err, "", args)
        self.assertEqual(res.out, expected, args)
        self.assertEqual(res.status, 0, args)
        return res


class WorkedExamples(HelpTestCase):
    """Literal texts, independent of the renderer in tree.py."""

    def test_root_help(self):
        for args in ([], ["-h"], ["--help"], ["help"],
                     ["-n", "http://example.invalid:1"],
                     ["--node=http://example.invalid:1"]):
            with self.subTest(args=args):
                self.assertShows(args, ROOT_HELP)

    def test_status_help(self):
        self.assertShows(["status", "--help"], STATUS_HELP)

    def test_group_help(self):
        for args in (["group"], ["group", "--help"], ["help", "group"],
                     ["group", "nosuch"]):
            with self.subTest(args=args):
                self.assertShows(args, GROUP_HELP)

    def test_flags_sections(self):
        for args, expected in ((["message", "send", "--help"], MESSAGE_SEND_FLAGS),
                               (["a2a", "publish", "--help"], A2A_PUBLISH_FLAGS)):
            with self.subTest(args=args):
                res = run(*args)
                self.assertEqual(res.status, 0)
                self.assertEqual(flags_section(res.out), expected)

    def test_renderer_agrees_with_examples(self):
        self.assertEqual(tree.help_text(tree.TREE), ROOT_HELP)
        self.assertEqual(tree.help_text(tree.find("status")), STATUS_HELP)
        self.assertEqual(tree.help_text(tree.find("group")), GROUP_HELP)
        self.assertEqual(flags_section(tree.help_text(tree.find("message send"))),
                         MESSAGE_SEND_FLAGS)
        self.assertEqual(flags_section(tree.help_text(tree.find("a2a publish"))),
                         A2A_PUBLISH_FLAGS)


class EveryHelpText(HelpTestCase):
    """Each command's help text against the one computed from the layout."""

    def check(self, commands):
        for cmd in commands:
            expected = tree.help_text(cmd)
            for args in help_routes(cmd):
                with self.subTest(args=args):
                    self.assertShows(args, expected)

    def test_root(self):
        self.check([tree.TREE])

    def test_groups(self):
        groups = tree.groups()
        self.assertEqual([g.name for g in groups],
                         ["identity", "peer", "message", "group", "dht",
                          "mailbox", "a2a", "topic", "ack"])
        self.check(groups)

    def test_leaves(self):
        self.check(tree.leaves())

    def test_completion_and_help_commands(self):
        self.check([tree.find("completion"), tree.find("help")])

    def test_help_after_positional_arguments(self):
        # Help wins over the argument-count rule and over missing inputs.
        for args, path in ((["peer", "connect", "--help", "A", "B"], "peer connect"),
                           (["message", "send", "A", "B", "C", "-h"], "message send"),
                           (["group", "join", "G1", "--help"], "group join"),
                           (["a2a", "match", "-h"], "a2a match"),
                           (["dht", "resolve", "--help=true"], "dht resolve"),
                           (["status", "-h", "--node", "x"], "status"),
                           (["help", "status", "extra"], "status"),
                           (["help", "group", "nosuch"], "group")):
            with self.subTest(args=args):
                self.assertShows(args, tree.help_text(tree.find(path)))


class CompletionShellHelp(HelpTestCase):
    """The long description of a shell command is only partly fixed: its
    first sentence, the commands to type and the closing sentence."""

    def test_shell_help_texts(self):
        for shell in SHELLS:
            cmd = tree.find("completion " + shell)
            usage = tree.usage_text(cmd)
            for args in help_routes(cmd):
                with self.subTest(args=args):
                    res = run(*args)
                    self.assertEqual(res.err, "")
                    self.assertEqual(res.status, 0)
                    out = res.out
                    self.assertTrue(out.endswith("\n\n" + usage), out)
                    desc = out[:-len(usage) - 2]
                    self.assertEqual(desc, desc.rstrip())
                    lines = desc.split("\n")
                    self.assertEqual(lines[0], cmd.long_first_line)
                    typed = [line for line in lines if line.startswith("\t")]
                    self.assertTrue(
                        any(f"viravi completion {shell}" in line for line in typed),
                        desc)
                    if shell != "powershell":
                        self.assertEqual(
                            lines[-1],
                            "You will need to start a new shell for this setup "
                            "to take effect.")
                    if shell == "bash":
                        self.assertIn("bash-completion", desc)
                    if shell in ("bash", "zsh"):
                        self.assertIn("Linux", desc)
                        self.assertIn("macOS", desc)
                    if shell == "powershell":
                        self.assertIn("profile", desc)

    def test_usage_line_flags_suffix(self):
        # bash is the one command whose usage line has no " [flags]".
        for shell in SHELLS:
            with self.subTest(shell=shell):
                out = run("completion", shell, "--help").out
                usage_line = f"  viravi completion {shell}"
                if shell != "bash":
                    usage_line += " [flags]"
                self.assertIn("\nUsage:\n" + usage_line + "\n\n", out)


if __name__ == "__main__":
    unittest.main()
