"""What the command-line parser rejects, how it reports it, and what it must
accept: exact error reports, the help command's unknown topics, the
missing-input convention of every leaf with inputs, and malformed input."""

import json
import re
import unittest

import tree
from harness import Reply, ScriptedNode, free_port, run

OK = Reply(200, b"{}")


def scripted():
    return ScriptedNode(default=OK)


class ParserTestCase(unittest.TestCase):
    maxDiff = None

    def assertFails(self, args, stderr):
        res = run(*args)
        self.assertEqual(res.out, "", args)
        self.assertEqual(res.err, stderr, args)
        self.assertEqual(res.status, 1, args)
        return res

    def assertFormB(self, args, path, error):
        return self.assertFails(args, tree.form_b(tree.find(path), error))


class UnknownCommand(ParserTestCase):
    """Form A: an unrecognised first command word, with suggestions."""

    CASES = [
        ("grop", ["group"]),
        ("st", ["status", "dht"]),
        ("STATUS", ["status"]),
        ("a", ["a2a", "ack"]),
        ("nosuch", []),
        ("x", []),
        ("mesage", ["message"]),
        ("Completion", ["completion"]),
        ("comp", ["completion"]),
        ("hlep", []),          # `help` is never offered
        ("topics", ["topic"]),
    ]

    def test_reports(self):
        for word, names in self.CASES:
            with self.subTest(word=word):
                self.assertEqual(tree.suggestions(word), names)
                self.assertFails([word], tree.form_a(tree.unknown_command_error(word)))

    def test_worked_examples(self):
        self.assertFails(["nosuch"],
                         'Error: unknown command "nosuch" for "viravi"\n'
                         "Run 'viravi --help' for usage.\n"
                         'unknown command "nosuch" for "viravi"\n')
        block = "\n\nDid you mean this?\n\tgroup\n"
        self.assertFails(["grop"],
                         f'Error: unknown command "grop" for "viravi"{block}\n'
                         "Run 'viravi --help' for usage.\n"
                         f'unknown command "grop" for "viravi"{block}\n')

    def test_word_after_options(self):
        # Options and their values are passed over; the first real word counts.
        # "--bogus" takes "value" with it during the search; "-xy" is
        # passed over alone.
        for args in (["-n", "http://x", "nosuch"], ["--node", "x", "nosuch", "status"],
                     ["--bogus", "value", "nosuch"], ["-xy", "nosuch"]):
            with self.subTest(args=args):
                self.assertFails(args, tree.form_a(tree.unknown_command_error("nosuch")))

    def test_quoting_of_the_word(self):
        for word in ('a"b', "tab\there", "汉字", "back\\slash"):
            with self.subTest(word=word):
                self.assertFails([word], tree.form_a(tree.unknown_command_error(word)))


class OptionErrors(ParserTestCase):
    """Form B reports for bad options, with the usage of the command reached."""

    def test_worked_example(self):
        self.assertFails(["status", "--bogus"], """\
Error: unknown flag: --bogus
Usage:
  viravi status [flags]

Flags:
  -h, --help   help for status

Global Flags:
  -n, --node string   WYR 节点 API 地址 (default "http://127.0.0.1:4002")

unknown flag: --bogus
""")

    def test_reports(self):
        cases = [
            (["status", "--bogus"], "status", "unknown flag: --bogus"),
            (["status", "--bogus=1"], "status", "unknown flag: --bogus"),
            (["status", "--help", "--bogus"], "status", "unknown flag: --bogus"),
            (["group", "--bogus"], "group", "unknown flag: --bogus"),
            (["--bogus"], "", "unknown flag: --bogus"),
            (["a2a", "publish", "--Name", "x"], "a2a publish", "unknown flag: --Name"),
            (["status", "-x"], "status", "unknown shorthand flag: 'x' in -x"),
            (["status", "-xyz"], "status", "unknown shorthand flag: 'x' in -xyz"),
            (["status", "-hx"], "status", "unknown shorthand flag: 'x' in -x"),
            (["group", "send", "-i", "G1", "hi"], "group send",
             "unknown shorthand flag: 'i' in -i"),
            (["group", "create", "-n"], "group create",
             "flag needs an argument: 'n' in -n"),
            (["a2a", "publish", "-N", "x"], "a2a publish",
             "unknown shorthand flag: 'N' in -N"),
            (["--node"], "", "flag needs an argument: --node"),
            (["status", "--node"], "status", "flag needs an argument: --node"),
            (["group", "join", "-i"], "group join", "flag needs an argument: 'i' in -i"),
            (["group", "join", "--id"], "group join", "flag needs an argument: --id"),
            (["message", "send", "-p", "P", "-t"], "message send",
             "flag needs an argument: 't' in -t"),
            (["a2a", "match", "--caps"], "a2a match", "flag needs an argument: --caps"),
            (["status", "-n"], "status", "flag needs an argument: 'n' in -n"),
            (["status", "-hn"], "status", "flag needs an argument: 'n' in -n"),
            (["status", "---x"], "status", "bad flag syntax: ---x"),
            (["status", "--=x"], "status", "bad flag syntax: --=x"),
            (["group", "join", "---id=G1"], "group join", "bad flag syntax: ---id=G1"),
        ]
        for args, path, error in cases:
            with self.subTest(args=args):
                self.assertFormB(args, path, error)

    def test_completion_shell_given_an_argument(self):
        for shell in ("bash", "zsh", "fish", "powershell"):
            path = f"completion {shell}"
            with self.subTest(shell=shell):
                self.assertFormB(["completion", shell, "extra"], path,
                                 f'unknown command "extra" for "viravi {path}"')
        self.assertFormB(["completion", "bash", "a b", "c"], "completion bash",
                         'unknown command "a b" for "viravi completion bash"')


class ValueErrors(ParserTestCase):
    """Values an option cannot take: list records and booleans."""

    BARE = 'bare " in non-quoted-field'
    EXTRANEOUS = 'extraneous or missing " in quoted-field'

    def invalid(self, value, opt, cause):
        return (f"invalid argument {tree.go_quote(value)} for "
                f"{tree.go_quote(opt.flag_name())} flag: {cause}")

    def test_worked_example(self):
        self.assertFails(
            ["a2a", "match", "--caps", 'a"b'],
            tree.form_b(tree.find("a2a match"),
                        'invalid argument "a\\"b" for "-c, --caps" flag: '
                        'parse error on line 1, column 2: bare " in non-quoted-field'))

    def test_list_values_with_exact_causes(self):
        match = tree.find("a2a match")
        publish = tree.find("a2a publish")
        caps_m = match.option("caps")
        caps_p = publish.option("caps")
        cases = [
            (["a2a", "match", "-c", 'a"b'], match, caps_m, 'a"b',
             f"parse error on line 1, column 2: {self.BARE}"),
            (["a2a", "match", '--caps=x,y"z'], match, caps_m, 'x,y"z',
             f"parse error on line 1, column 4: {self.BARE}"),
            (["a2a", "match", "-c=ab\"", "x"], match, caps_m, 'ab"',
             f"parse error on line 1, column 3: {self.BARE}"),
            (["a2a", "publish", "--caps", 'a"b'], publish, caps_p, 'a"b',
             f"parse error on line 1, column 2: {self.BARE}"),
            (["a2a", "match", "--caps", '"a\nb",c"d'], match, caps_m, '"a\nb",c"d',
             f"record on line 1; parse error on line 2, column 5: {self.BARE}"),
            (["a2a", "match", "--caps", "\n"], match, caps_m, "\n", "EOF"),
            (["a2a", "match", "--caps", "\r\n\n"], match, caps_m, "\r\n\n", "EOF"),
            # A valid first use does not excuse a bad second one.
            (["a2a", "match", "-c", "a,b", "-c", 'c"'], match, caps_m, 'c"',
             f"parse error on line 1, column 2: {self.BARE}"),
        ]
        for args, cmd, opt, value, cause in cases:
            with self.subTest(args=args):
                self.assertFails(args, tree.form_b(cmd, self.invalid(value, opt, cause)))

    def test_list_values_with_free_column(self):
        # The column of a fault other than a bare quote is the parser's own.
        match = tree.find("a2a match")
        caps = match.option("caps")
        cases = [
            ('"a"b', "", "1"),
            ('"abc', "", "1"),
            ('x,"y"z', "", "1"),
            ('"a\nb"x', "record on line 1; ", "2"),
            ('"a\nb\nc', "record on line 1; ", r"[23]"),
        ]
        for value, record, line in cases:
            with self.subTest(value=value):
                res = run("a2a", "match", "--caps", value)
                self.assertEqual(res.out, "")
                self.assertEqual(res.status, 1)
                head = self.invalid(value, caps, "")
                pattern = (re.escape(head + record) + f"parse error on line {line}, "
                           r"column \d+: " + re.escape(self.EXTRANEOUS))
                first = res.err.split("\n", 1)[0]
                self.assertRegex(first, "^Error: " + pattern + "$")
                self.assertEqual(res.err, tree.form_b(match, first[len("Error: "):]))

    def test_boolean_values(self):
        # The cause's wording is the parser's own; it names the rejected text
        # and ends in "invalid syntax".
        cases = [
            (["status", "--help=maybe"], "status", "help", "maybe"),
            (["status", "-h=yes"], "status", "help", "yes"),
            (["group", "--help=2"], "group", "help", "2"),
            (["status", "--help="], "status", "help", ""),
            (["completion", "zsh", "--no-descriptions=no"], "completion zsh",
             "no-descriptions", "no"),
        ]
        for args, path, long, value in cases:
            with self.subTest(args=args):
                cmd = tree.find(path)
                res = run(*args)
                self.assertEqual(res.out, "")
                self.assertEqual(res.status, 1)
                first = res.err.split("\n", 1)[0]
                head = "Error: " + self.invalid(value, cmd.option(long), "")
                self.assertTrue(first.startswith(head), first)
                cause = first[len(head):]
                self.assertIn(value, cause)
                self.assertTrue(cause.endswith("invalid syntax"), cause)
                self.assertEqual(res.err, tree.form_b(cmd, first[len("Error: "):]))


class ArgumentCount(ParserTestCase):
    """Range rules refuse one positional argument too many; nothing is sent."""

    def test_every_range_rule(self):
        with scripted() as node:
            for leaf in tree.leaves():
                if not leaf.rule or leaf.rule[0] != "range":
                    continue
                _, lo, hi = leaf.rule
                for extra in (1, 3):
                    n = hi + extra
                    args = leaf.words + [f"w{i}" for i in range(n)] + ["-n", node.url]
                    with self.subTest(args=args):
                        self.assertFormB(args, leaf.path, tree.range_error(lo, hi, n))
            self.assertEqual(node.requests, [])

    def test_worked_examples(self):
        self.assertFormB(["peer", "connect", "A", "B"], "peer connect",
                         "accepts between 0 and 1 arg(s), received 2")
        self.assertFormB(["message", "send", "A", "B", "C"], "message send",
                         "accepts between 0 and 2 arg(s), received 3")

    def test_options_do_not_count(self):
        # Only positional arguments count, wherever the options stand, and
        # an option's value given to a range leaf is no positional argument.
        self.assertFormB(["peer", "connect", "-a", "X", "Y", "Z"], "peer connect",
                         tree.range_error(0, 1, 2))
        self.assertFormB(["dht", "resolve", "D1", "--did", "D0", "D2"], "dht resolve",
                         tree.range_error(0, 1, 2))
        self.assertFormB(["group", "join", "--", "-i", "G1"], "group join",
                         tree.range_error(0, 1, 2))


class HelpTopics(ParserTestCase):
    def test_unknown_topics(self):
        for args in (["nosuch"], ["nosuch", "other"], ["STATUS"], ["x`y"],
                     ["a\nb"], ["a b"]):
            with self.subTest(args=args):
                res = run("help", *args)
                self.assertEqual(res.out, "")
                self.assertEqual(res.err, tree.unknown_help_topic(args))
                self.assertEqual(res.status, 0)

    def test_exact_unknown_topic_text(self):
        res = run("help", "nosuch")
        self.assertTrue(res.err.startswith("Unknown help topic [`nosuch`]\nUsage:\n"))
        self.assertNotIn("--help", res.err.split("Flags:")[1].split("\n\n")[0])
        self.assertIn('\n  -n, --node string   WYR 节点 API 地址 '
                      '(default "http://127.0.0.1:4002")\n', res.err)

    def test_topic_below_a_group_is_group_help(self):
        for args in (["help", "group", "nosuch"], ["help", "peer", "x", "y"]):
            with self.subTest(args=args):
                res = run(*args)
                self.assertEqual(res.err, "")
                self.assertEqual(res.out, tree.help_text(tree.find(args[1])))
                self.assertEqual(res.status, 0)


class MissingInput(ParserTestCase):
    """A leaf whose required input is missing: its message alone on stderr,
    its help text alone on stdout, status 1, and no request at all. That
    every leaf that needs inputs has a case here is checked, against the
    program's own tree, by test_leaf_places."""

    CASES = [
        ["peer", "connect"],
        ["peer", "connect", "--address", ""],
        ["peer", "connect", ""],
        ["message", "send"],
        ["message", "send", "P"],
        ["message", "send", "--text", "hello"],
        ["message", "send", "-p", "P", "hello"],
        ["message", "send", "", "hello"],
        ["group", "create"],
        ["group", "create", "-N", ""],
        ["group", "info"],
        ["group", "info", ""],
        ["group", "join"],
        ["group", "join", "--id="],
        ["group", "leave"],
        ["group", "send"],
        ["group", "send", "-g", "G1", "hi"],
        ["group", "send", "G1", ""],
        ["dht", "resolve"],
        ["mailbox", "deliver"],
        ["mailbox", "deliver", "-d", "D1", "hello"],
        ["a2a", "discover"],
        ["a2a", "match"],
        ["a2a", "match", "--caps", ""],
        ["a2a", "match", "--caps="],
        ["a2a", "task-send"],
        ["a2a", "task-send", "-d", "D1", "hello"],
        ["a2a", "task-get"],
        ["a2a", "task-cancel"],
        ["a2a", "task-cancel", "-i", ""],
    ]

    def test_missing_input(self):
        with scripted() as node:
            for args in self.CASES:
                leaf = tree.find(" ".join(args[:2]))
                for node_args in (["--node", node.url], ["-n" + node.url]):
                    full = args + node_args
                    with self.subTest(args=full):
                        res = run(*full)
                        self.assertEqual(res.err, leaf.missing + "\n")
                        self.assertEqual(res.out, tree.help_text(leaf))
                        self.assertEqual(res.status, 1)
            self.assertEqual(node.requests, [])


class AcceptedSyntax(ParserTestCase):
    """Command lines that look unusual but are valid."""

    def assertRuns(self, args, method, target, body=None, stdout_prefix=None):
        with scripted() as node:
            res = run(*[a.replace("URL", node.url) for a in args])
            self.assertEqual(res.err, "", args)
            self.assertEqual(res.status, 0, args)
            self.assertEqual(len(node.requests), 1, args)
            request = node.requests[0]
            self.assertEqual((request.method, request.target), (method, target), args)
            if body is not None:
                self.assertEqual(json.loads(request.body), body, args)
            if stdout_prefix is not None:
                self.assertTrue(res.out.startswith(stdout_prefix), res.out)

    def test_node_address_forms(self):
        for args in (["--node", "URL", "status"], ["--node=URL", "status"],
                     ["-nURL", "status"], ["-n=URL", "status"], ["-n", "URL", "status"],
                     ["status", "--node", "URL"], ["status", "-nURL"],
                     ["status", "--node=URL"], ["--node", "wrong", "status", "-n", "URL"]):
            with self.subTest(args=args):
                self.assertRuns(args, "GET", "/api/v1/status",
                                stdout_prefix="🪽 WYR Node Status\n")

    def test_option_forms_that_run(self):
        cases = [
            (["-i", "G1", "group", "join", "-n", "URL"], "POST", "/api/v1/group/join",
             {"group_id": "G1"}),
            (["-n", "URL", "-i", "G1", "group", "join"], "POST", "/api/v1/group/join",
             {"group_id": "G1"}),
            (["group", "-i", "G1", "join", "-nURL"], "POST", "/api/v1/group/join",
             {"group_id": "G1"}),
            (["group", "join", "-iG1", "-nURL"], "POST", "/api/v1/group/join",
             {"group_id": "G1"}),
            (["group", "join", "-i=G1", "-nURL"], "POST", "/api/v1/group/join",
             {"group_id": "G1"}),
            (["group", "join", "--id", "-x", "-nURL"], "POST", "/api/v1/group/join",
             {"group_id": "-x"}),
            (["group", "join", "-i", "A", "-i", "B", "-nURL"], "POST",
             "/api/v1/group/join", {"group_id": "B"}),
            (["message", "send", "-nURL", "--", "-p", "x"], "POST",
             "/api/v1/message/send", {"peer_id": "-p", "text": "x"}),
            (["a2a", "match", "--caps", "a,b", "--caps", "c", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["a", "b", "c"]}),
            (["a2a", "match", "--caps", 'x,"y,z"', "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["x", "y,z"]}),
            (["a2a", "match", "--caps", "a,,b", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["a", "", "b"]}),
            (["a2a", "match", "--caps", "a,b\nc,d", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["a", "b"]}),
            (["a2a", "match", "--caps", '"a""b",c', "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ['a"b', "c"]}),
            (["a2a", "match", "--caps", "", "x", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["x"]}),
            # "=" with nothing after it is the value itself.
            (["a2a", "match", "-c=", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["="]}),
            (["a2a", "match", "-c", "\n\na", "-nURL"], "POST",
             "/api/v1/a2a/match", {"capabilities": ["a"]}),
            (["a2a", "publish", "--caps", "a", "-nURL"], "POST",
             "/api/v1/a2a/publish", {"capabilities": ["a"]}),
            (["status", "--help=false", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "-h=false", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "--help=0", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "-test.v", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "-test.run=x=y", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "extra", "words", "-nURL"], "GET", "/api/v1/status", None),
            (["status", "", "-", "-nURL"], "GET", "/api/v1/status", None),
            (["", "status", "-nURL"], "GET", "/api/v1/status", None),
            (["-", "status", "-nURL"], "GET", "/api/v1/status", None),
        ]
        for args, method, target, body in cases:
            with self.subTest(args=args):
                self.assertRuns(args, method, target, body)

    def test_help_instead_of_a_run(self):
        root = tree.help_text(tree.TREE)
        for args in (["--", "status"], ["--help", "status"], ["-h", "status"],
                     ["-n", "x"], [""], ["-"], ["--", "nosuch"], ["--node=x", "--"]):
            with self.subTest(args=args):
                res = run(*args)
                self.assertEqual(res.err, "")
                self.assertEqual(res.out, root)
                self.assertEqual(res.status, 0)

    def test_unreachable_node(self):
        url = f"http://127.0.0.1:{free_port()}"
        for args in (["status", "--node", url], ["--node=" + url, "status", "--help=f"]):
            with self.subTest(args=args):
                res = run(*args)
                self.assertEqual(res.out, "")
                self.assertRegex(res.err, r"\A❌ 连接失败: [^\n]+\n\Z")
                self.assertEqual(res.status, 1)


class BadInput(ParserTestCase):
    """Malformed command lines end in a report, help or a normal run, never
    in a crash."""

    # One argument can hold at most 128 KiB on Linux.
    LONG = "w" * 131000

    def test_long_arguments(self):
        self.assertFails([self.LONG], tree.form_a(tree.unknown_command_error(self.LONG)))
        self.assertFormB(["status", "--" + self.LONG], "status",
                         "unknown flag: --" + self.LONG)
        self.assertFormB(["peer", "connect", self.LONG, "x"], "peer connect",
                         tree.range_error(0, 1, 2))
        res = run("help", self.LONG)
        self.assertEqual((res.out, res.status), ("", 0))
        self.assertEqual(res.err, tree.unknown_help_topic([self.LONG]))
        with scripted() as node:
            # About 1 MB of arguments in all.
            res = run("status", *([self.LONG] * 8), "-n", node.url)
            self.assertEqual((res.err, res.status), ("", 0))
            res = run("group", "join", self.LONG, "-n", node.url)
            self.assertEqual((res.err, res.status), ("", 0))
            self.assertEqual(json.loads(node.requests[1].body), {"group_id": self.LONG})

    def test_invalid_utf8(self):
        bad = b"\xff\xfe"
        res = run(bad)
        self.assertEqual(res.out, "")
        self.assertEqual(res.stderr, tree.form_a(
            tree.unknown_command_error(bad.decode("utf-8", "surrogateescape"), []))
            .encode("utf-8", "surrogateescape"))
        self.assertEqual(res.status, 1)

        res = run(b"status", b"--\xc3")
        self.assertEqual(res.stderr, tree.form_b(
            tree.find("status"), "unknown flag: --\udcc3").encode("utf-8", "surrogateescape"))
        self.assertEqual(res.status, 1)

        for args in ([b"status", b"-\xff"], [b"a2a", b"match", b"--caps", b'\xff"']):
            with self.subTest(args=args):
                res = run(*args)
                self.assertEqual(res.out, "")
                self.assertTrue(res.err.startswith("Error: "), res.err)
                self.assertEqual(res.status, 1)
        res = run(b"help", b"\xff")
        self.assertEqual((res.out, res.status), ("", 0))
        self.assertTrue(res.err.startswith("Unknown help topic ["), res.err)
        res = run(b"group", b"\x80")
        self.assertEqual((res.err, res.out, res.status),
                         ("", tree.help_text(tree.find("group")), 0))

        with scripted() as node:
            res = run(b"status", b"\xff\xfe", b"-n", node.url.encode())
            self.assertEqual((res.err, res.status), ("", 0))
            self.assertEqual(node.requests[0].target, "/api/v1/status")
            res = run(b"dht", b"resolve", b"\xe6\xb1", b"-n", node.url.encode())
            self.assertEqual(res.status, 0)
            self.assertEqual(node.requests[1].target, "/api/v1/dht/resolve?did=%E6%B1")

    def test_thousands_of_arguments(self):
        words = [f"w{i}" for i in range(5000)]
        with scripted() as node:
            res = run("status", *words, "-n", node.url)
            self.assertEqual((res.err, res.status), ("", 0))
            self.assertEqual([r.target for r in node.requests], ["/api/v1/status"])
            res = run("a2a", "match", *words, "-n", node.url)
            self.assertEqual((res.err, res.status), ("", 0))
            self.assertEqual(json.loads(node.requests[1].body), {"capabilities": words})
            self.assertFormB(["peer", "connect", *words, "-n", node.url], "peer connect",
                             tree.range_error(0, 1, 5000))
            self.assertEqual(len(node.requests), 2)
        res = run("group", *words)
        self.assertEqual((res.err, res.out, res.status),
                         ("", tree.help_text(tree.find("group")), 0))
        res = run(*(["-n", "x"] * 2500), "nosuch")
        self.assertEqual(res.err, tree.form_a(tree.unknown_command_error("nosuch")))
        res = run("status", *(["-h"] * 5000))
        self.assertEqual((res.err, res.out, res.status),
                         ("", tree.help_text(tree.find("status")), 0))

    def test_odd_single_arguments(self):
        # Every outcome is one of the parser's: a report with status 1 or
        # help with status 0; never a signal or another status.
        for args in (["-"], [""], ["--"], ["-="], ["--="], ["="], ["-n="],
                     ["---"], ["status", "-="], ["status", "-h-"], ["-\t"],
                     ["status", "--no-descriptions"], ["\x01"], [" "],
                     ["completion", "--no-descriptions"]):
            with self.subTest(args=args):
                res = run(*args)
                self.assertIn(res.status, (0, 1))
                if res.status == 0:
                    self.assertEqual(res.err, "")
                else:
                    self.assertEqual(res.out, "")
                    self.assertTrue(res.err.startswith("Error: "), res.err)


if __name__ == "__main__":
    unittest.main()
