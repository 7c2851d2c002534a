"""The manual pages written at build time say what --help says: every
command that a help text lists has a page, and each page's synopsis and
option list (own and global options, help texts and defaults) are those of
the command's --help. Each page renders through man and groff without a
warning, its Chinese text intact. A reader at 80 columns finds on each
leaf's page examples that run as shown and the request they make, and on
the program's page the command families and every other page."""

import os
import re
import shlex
import subprocess
import unittest

import tree
from harness import VIRAVI, Reply, ScriptedNode, clean_env, run

MAN_DIR = os.environ.get("VIRAVI_MAN_DIR") or os.path.join(os.path.dirname(VIRAVI), "man1")
RENDER_ENV = clean_env({"LANG": "C.UTF-8", "MANWIDTH": "80", "MANPAGER": "cat"})

# roff escapes the generator writes, and what they print as.
ROFF_ESCAPES = re.compile(r"\\f[BIR]|\\\(dq|\\\(aq|\\\(ga|\\\(ti|\\\(ha|\\-|\\e|\\&")
ROFF_CHARS = {"\\(dq": '"', "\\(aq": "'", "\\(ga": "`", "\\(ti": "~", "\\(ha": "^",
              "\\-": "-", "\\e": "\\"}
HELP_OPTION = re.compile(r"^ +((?:-\S, )?--[a-z-]+(?: strings?)?) {3,}(.*)$")


def plain(roff):
    return ROFF_ESCAPES.sub(lambda m: ROFF_CHARS.get(m[0], ""), roff)


def help_sections(text):
    """The usage lines and the option lines (left part, help) of a help text."""
    sections, name = {}, None
    for line in text.split("\n"):
        if line.endswith(":") and not line.startswith(" "):
            name = line[:-1]
            sections[name] = []
        elif line and name:
            sections[name].append(line)
        elif not line:
            name = None
    options = lambda title: [HELP_OPTION.match(l).groups() for l in sections.get(title, [])]
    listed = [l.split()[0] for l in sections.get("Available Commands", [])]
    return ([l.strip() for l in sections["Usage"]], options("Flags"), options("Global Flags"),
            listed)


REQUEST_LINE = re.compile(r"^ +(GET|POST) (/api/v1/[^\s?]+)(?:\?([a-z_]+)=<[a-z_]+>)?$")


def render(name):
    """The page as man shows it on a terminal 80 columns wide, and what man
    and groff said about it."""
    proc = subprocess.run(["man", "--warnings", "-l", os.path.join(MAN_DIR, name + ".1")],
                          capture_output=True, env=RENDER_ENV, timeout=60)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def rendered_sections(text):
    """Each section of a rendered page (its heading flush left): its lines."""
    sections, name = {}, None
    for line in text.split("\n"):
        if line and not line[0].isspace():
            name = line
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def page_sections(roff):
    """The synopsis lines and the option entries (tag, text), own and global, of a page."""
    lines = roff.split("\n")
    start = lines.index(".SH SYNOPSIS") + 2
    synopsis = [plain(l) for l in lines[start:lines.index(".fi", start)]]
    own, inherited, current = [], [], None
    for i, line in enumerate(lines):
        if line == ".SH OPTIONS":
            current = own
        elif line == '.SS "Global options"':
            current = inherited
        elif line.startswith(".SH"):
            current = None
        elif line == ".TP" and current is not None:
            body = []
            for following in lines[i + 2:]:
                if following.startswith("."):
                    break
                body.append(plain(following))
            current.append((plain(lines[i + 1]), "\n".join(body)))
    return synopsis, own, inherited


class ManPagesTest(unittest.TestCase):
    def test_pages_agree_with_help(self):
        pages = {f[:-2] for f in os.listdir(MAN_DIR) if f.endswith(".1")}
        seen, pending = set(), [[]]
        while pending:
            words = pending.pop()
            name = "-".join(["viravi", *words])
            with self.subTest(page=name):
                self.assertIn(name, pages)
                result = run(*words, "--help")
                self.assertEqual(result.status, 0, result.err)
                usage, own, inherited, listed = help_sections(result.out)
                with open(os.path.join(MAN_DIR, name + ".1"), encoding="utf-8") as f:
                    self.assertEqual(page_sections(f.read()), (usage, own, inherited))
            seen.add(name)
            pending += [words + [child] for child in listed]
        self.assertEqual(pages, seen)

    def test_pages_render_without_warnings(self):
        for page in sorted(os.listdir(MAN_DIR)):
            path = os.path.join(MAN_DIR, page)
            commands = {"man": ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                        "groff": ["groff", "-k", "-Tutf8", "-ww", "-man", "-z", path]}
            for tool, argv in commands.items():
                with self.subTest(page=page, tool=tool):
                    proc = subprocess.run(argv, capture_output=True, env=RENDER_ENV, timeout=60)
                    self.assertEqual((proc.returncode, proc.stderr.decode()), (0, ""))

    def test_every_page_renders_at_80_columns_without_warnings(self):
        for page in sorted(os.listdir(MAN_DIR)):
            with self.subTest(page=page):
                status, text, warnings = render(page[:-2])
                self.assertEqual((status, warnings), (0, ""))
                self.assertIn("NAME\n", text)

    def test_leaf_pages_show_examples_that_make_the_request_shown(self):
        with ScriptedNode(default=Reply(200, b"{}")) as node:
            for leaf in tree.leaves():
                name = "-".join(["viravi", *leaf.words])
                with self.subTest(page=name):
                    status, text, _ = render(name)
                    self.assertEqual(status, 0)
                    sections = rendered_sections(text)
                    for title in ("REQUEST", "OUTPUT", "EXIT STATUS", "DIAGNOSTICS"):
                        self.assertIn(title, sections)
                    requests = [m for m in map(REQUEST_LINE.match, sections["REQUEST"]) if m]
                    self.assertEqual(len(requests), 1, sections["REQUEST"])
                    method, path, query_key = requests[0].groups()
                    examples = [line.strip() for line in sections.get("EXAMPLES", [])
                                if line.startswith("       viravi ")]
                    self.assertIn(len(examples), (2, 3), sections.get("EXAMPLES"))
                    for example in examples:
                        words = shlex.split(example)[1:]
                        self.assertEqual(words[:len(leaf.words)] if words[0] != "-n"
                                         else words[2:2 + len(leaf.words)], leaf.words)
                        while "-n" in words:
                            at = words.index("-n")
                            del words[at:at + 2]
                        node.requests.clear()
                        result = run("-n", node.url, *words)
                        self.assertEqual((result.status, result.err), (0, ""), example)
                        self.assertEqual(len(node.requests), 1)
                        sent = node.requests[0]
                        target, _, query = sent.target.partition("?")
                        self.assertEqual((sent.method, target), (method, path), example)
                        if query_key:
                            self.assertTrue(query.startswith(query_key + "="), sent.target)

    def test_program_page_tells_the_families_apart_and_names_every_page(self):
        status, text, _ = render("viravi")
        self.assertEqual(status, 0)
        sections = rendered_sections(text)
        for title in ("DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                      "FILES", "EXAMPLES", "SEE ALSO"):
            self.assertIn(title, sections)
        commands = "\n".join(sections["COMMANDS"])
        for family in tree.TREE.children:
            with self.subTest(family=family.name):
                # Its line of the help listing, then a paragraph of its own.
                entry = re.search(r"^       " + re.escape(family.name) +
                                  r"(?: +|\n +)\S.*\n\n( {14}\S.*)\n", commands, re.M)
                self.assertIsNotNone(entry, family.name)
        pages = {f[:-2] for f in os.listdir(MAN_DIR) if f.endswith(".1")} - {"viravi"}
        named = set(re.findall(r"([a-z0-9-]+)\(1\)", " ".join(sections["SEE ALSO"])))
        self.assertEqual(named, pages)

    def test_page_as_a_reader_sees_it(self):
        proc = subprocess.run(["man", "-l", os.path.join(MAN_DIR, "viravi-group-join.1")],
                              capture_output=True, env=RENDER_ENV, timeout=60)
        text = proc.stdout.decode()
        for expected in ("viravi-group-join - 加入群组",
                         "viravi group join <group_id> [flags]",
                         '-n, --node string\n              WYR 节点 API 地址 (default '
                         '"http://127.0.0.1:4002")',
                         "HTTPS_PROXY, https_proxy", "SEE ALSO\n       viravi-group(1)"):
            self.assertIn(expected, text)


if __name__ == "__main__":
    unittest.main()
