"""Every relative link in the README and in docs/ leads somewhere: the file
it names exists and, when the link names an anchor (`file.md#part` or
`#part`), the target has a heading that makes that anchor.

Anchors are made from headings as the common Markdown renderers make them:
the heading's text as shown (code marks and link syntax gone), lower case,
every character that is not a letter, digit, `_`, `-` or space dropped, and
spaces turned into `-`; a heading met again gets `-1`, `-2`, … Links inside
code blocks and code spans are examples, not links, and are left alone, as
are links with a scheme (`https:`, `mailto:`)."""

import glob
import os
import re
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

FENCE = re.compile(r"^ {0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
INLINE_LINK = re.compile(r"\[(?:[^\[\]\\]|\\.)*\]\(\s*<?([^\s)>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)(?:\s+#+)?\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def outside_fences(text):
    """(line number, line) of every line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if fence is not None:
            if opening and opening.group(1) == fence:
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, line


def prose_lines(text):
    """(line number, line) outside fenced code blocks, code spans blanked."""
    for number, line in outside_fences(text):
        yield number, CODE_SPAN.sub("", line)


def slug(heading):
    shown = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "")
    return re.sub(r"[^\w\- ]", "", shown.strip().lower()).replace(" ", "-")


def anchors(path):
    made = set()
    seen = {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for _, line in outside_fences(text):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            made.add(base if count == 0 else f"{base}-{count}")
    return made


def links(text):
    for number, line in prose_lines(text):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)


def broken_links(path):
    """One line per link of the document at PATH that leads nowhere."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    for number, target in links(text):
        if not target or SCHEME.match(target) or target.startswith("//"):
            continue
        file_part, _, anchor = target.partition("#")
        where = path
        if file_part:
            where = os.path.normpath(
                os.path.join(os.path.dirname(path), urllib.parse.unquote(file_part)))
            if not os.path.exists(where):
                problems.append(f"line {number}: {target}: no such file")
                continue
        if not anchor:
            continue
        anchor = urllib.parse.unquote(anchor)
        if not where.endswith(".md") or os.path.isdir(where):
            problems.append(f"line {number}: {target}: an anchor into a file without headings")
        elif anchor not in anchors(where):
            problems.append(f"line {number}: {target}: no heading makes #{anchor}")
    return problems


class DocumentLinksTest(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        documents = [os.path.join(ROOT, "README.md")]
        documents += sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
        for document in documents:
            with self.subTest(document=os.path.relpath(document, ROOT)):
                self.assertEqual(broken_links(document), [])

    def test_broken_links_and_anchors_are_found_and_examples_left_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "sub"))
            with open(os.path.join(folder, "sub", "b.md"), "w", encoding="utf-8") as f:
                f.write("# B\n\n## Section one\n\n```\n# not a heading\n```\n")
            with open(os.path.join(folder, "notes.txt"), "w", encoding="utf-8") as f:
                f.write("plain\n")
            page = os.path.join(folder, "a.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write(
                    "# A\n"
                    "## The `HTTP` engine: why, and [how](sub/b.md)\n"
                    "## Twice\n"
                    "## Twice\n"
                    "[1](sub/b.md) [2](sub/b.md#section-one) [3](./sub/../sub/b.md#b)\n"
                    "[4](#the-http-engine-why-and-how) [5](#twice) [6](#twice-1) [7](notes.txt)\n"
                    "[8](sub/) [9](https://example.org/x.md#y) [10](mailto:ops@example.org)\n"
                    "[11](sub/c.md) [12](sub/b.md#section-two) [13](#twice-2)\n"
                    "[14](notes.txt#top) [15](sub/b.md#not-a-heading)\n"
                    "`[16](gone.md)` and ``[17](`gone.md`)``\n"
                    "```sh\n[18](gone.md)\n```\n"
                    "[ref]: sub/missing.md\n")
            self.assertEqual(broken_links(page), [
                "line 8: sub/c.md: no such file",
                "line 8: sub/b.md#section-two: no heading makes #section-two",
                "line 8: #twice-2: no heading makes #twice-2",
                "line 9: notes.txt#top: an anchor into a file without headings",
                "line 9: sub/b.md#not-a-heading: no heading makes #not-a-heading",
                "line 14: sub/missing.md: no such file",
            ])


if __name__ == "__main__":
    unittest.main()
