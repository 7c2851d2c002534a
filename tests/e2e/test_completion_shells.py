"""Completion in the real shells. bash (after bash-completion), zsh (compsys)
and fish load the script that `viravi completion <shell>` writes, the way its
help tells a user to, and complete lines through their own machinery: bash and
zsh run interactively in a pseudo-terminal and get a TAB key, fish answers
`complete -C`. PowerShell is not available here, so the calls that its script
makes into the request command are made by hand and parsed as it parses them."""

import fcntl
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import VIRAVI, Reply, ScriptedNode, StalledNode, clean_env, free_port, run

GROUPS = json.dumps([
    {"group_id": "grp:ops", "name": "ops team", "members": 3},
    {"group_id": "grp:dev", "name": "dev", "members": 1},
]).encode()
GROUP_IDS = {"grp:ops": "ops team", "grp:dev": "dev"}
# An ID the shell would act on if it went into the line as it is.
ODD_ID = "it's$x;y&z"
ODD_GROUPS = json.dumps([{"group_id": ODD_ID, "name": "odd"}]).encode()

# (name, line typed before TAB, what the shell must offer: value -> description).
# "{node}" serves GROUPS, "{odd}" ODD_GROUPS; "{down}" refuses connections;
# "{stalled}" accepts and never answers. The colons in the group IDs and in
# the addresses are word breaks for bash, and special in zsh's candidate specs.
CASES = [
    ("top-level command", "viravi gr", {"group": "群组管理"}),
    ("sub-command", "viravi group j", {"join": "加入群组"}),
    ("sub-commands", "viravi group l", {"leave": "退出群组", "list": "列出群组"}),
    ("long option", "viravi group info --n", {"--node": "WYR 节点 API 地址"}),
    ("group IDs", "viravi --node {node} group join ", GROUP_IDS),
    ("group ID for -i", "viravi -n {node} group info -i grp:o", {"grp:ops": "ops team"}),
    ("group IDs after --id=", "viravi --node {node} group leave --id=", GROUP_IDS),
    ("group ID to quote", "viravi --node {odd} group send ", {ODD_ID: "odd"}),
    ("free-text value", "viravi group send --message ", {}),
    ("unreachable node", "viravi --node {down} group join ", {}),
    ("stalled node", "viravi --node {stalled} group join ", {}),
]
NO_DESCRIPTION_CASES = ["sub-commands", "group IDs"]

TIMEOUT = 60  # per shell session; generous, the machine may be busy
PROMPT = "PROMPT> "
DUMP_KEY = b"\x18\x02"  # Ctrl-X Ctrl-B: prints the line being edited as LINE<...>
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[=>]|\r")

BASHRC = """\
source /usr/share/bash-completion/bash_completion
source <(viravi completion bash {flags})
PS1='{prompt}'
bind -x '"\\C-x\\C-b": printf "LINE<%s>\\n" "$READLINE_LINE"'
"""
# Listed at the first TAB when ambiguous, one candidate a line, no pager.
INPUTRC = """\
set bell-style none
set show-all-if-ambiguous on
set completion-display-width 0
set completion-query-items 0
set page-completions off
"""
ZSHRC = """\
PS1='{prompt}'
# List at the first TAB when ambiguous, as bash above.
unsetopt beep prompt_sp list_ambiguous
unset zle_bracketed_paste
LISTMAX=10000
zstyle ':completion:*' list-prompt ''
autoload -U compinit && compinit
source <(viravi completion zsh {flags})
__dump_line() {{ zle -I; print -r -- "LINE<$BUFFER>" }}
zle -N __dump_line
bindkey '^X^B' __dump_line
"""


class Sandbox:
    """A directory on PATH in which `viravi` is the binary under test, an
    empty home and config dirs per script flavour, and a working directory
    holding a file, which must never be offered."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="viravi-shells-")
        bin_dir = self._dir("bin")
        os.symlink(os.path.abspath(VIRAVI), os.path.join(bin_dir, "viravi"))
        self.work = self._dir("work")
        open(os.path.join(self.work, "notes.txt"), "w").close()
        with open(self._file("inputrc"), "w") as f:
            f.write(INPUTRC)
        self.env = clean_env({
            "PATH": bin_dir + os.pathsep + "/usr/bin:/bin",
            "HOME": self._dir("home"), "XDG_CONFIG_HOME": self._dir("config"),
            "XDG_DATA_HOME": self._dir("data"), "XDG_CACHE_HOME": self._dir("cache"),
            "INPUTRC": self._file("inputrc"), "TERM": "dumb", "LANG": "C.UTF-8",
        })
        for name in ("BASH_ENV", "ENV", "PROMPT_COMMAND", "LC_ALL", "fish_function_path"):
            self.env.pop(name, None)

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def _file(self, name):
        return os.path.join(self.root, name)

    def rc(self, shell, flags):
        """The start-up file (bash) or ZDOTDIR (zsh) for one script flavour."""
        flavour = "plain" if not flags else "nodesc"
        if shell == "bash":
            path = self._file(f"bashrc-{flavour}")
            text = BASHRC.format(flags=" ".join(flags), prompt=PROMPT)
        else:
            path = os.path.join(self._dir(f"zdot-{flavour}"), ".zshrc")
            text = ZSHRC.format(flags=" ".join(flags), prompt=PROMPT)
        with open(path, "w") as f:
            f.write(text)
        return path

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def _read_until(fd, pattern, output):
    deadline = time.monotonic() + TIMEOUT
    while not pattern.search(ESCAPES.sub("", output.decode("utf-8", "replace"))):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise AssertionError(f"no {pattern.pattern!r} from the shell; it wrote {output!r}")
        if select.select([fd], [], [], min(remaining, 0.5))[0]:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the shell is gone
                chunk = b""
            if not chunk:
                raise AssertionError(f"the shell ended; it wrote {output!r}")
            output += chunk
    return output


def press_tab(argv, env, cwd, line):
    """Starts an interactive shell in a pseudo-terminal, types `line` and TAB,
    then the dump key. Returns the lines the shell wrote after the typed line
    and before redrawing its prompt (the list of candidates, or anything else
    that leaked onto the screen), and the line as edited by the completion."""
    pid, fd = pty.fork()
    if pid == 0:  # child: becomes the shell
        try:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    try:
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
        output = _read_until(fd, re.compile(re.escape(PROMPT)), b"")
        start = len(output)
        os.write(fd, line.encode() + b"\t" + DUMP_KEY)
        output = _read_until(fd, re.compile(r"LINE<.*>\n"), output)
    finally:
        os.close(fd)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    text = ESCAPES.sub("", output[start:].decode("utf-8", "replace"))
    lines = text.split("\n")
    shown = []
    for row in lines[1:]:  # lines[0] echoes what was typed
        if row.startswith((PROMPT, "LINE<")):
            break
        shown.append(row.rstrip())
    edited = next(row[5:-1] for row in lines if row.startswith("LINE<"))
    return shown, edited


def bash_listing(rows):
    """bash lists "value", or "value  (description)" with the descriptions in
    one column just past the longest value."""
    listed = {}
    for row in rows:
        match = re.fullmatch(r"(\S+)(?: +\((.*)\))?", row)
        if not match:
            raise AssertionError(f"not a candidate: {row!r} in {rows!r}")
        listed[match[1]] = match[2]
    width = max(map(len, listed), default=0)
    aligned = [f"{v:<{width}}  ({d})" if d is not None else v for v, d in listed.items()]
    if rows != aligned:
        raise AssertionError(f"descriptions out of column: {rows!r}")
    return listed


def zsh_listing(rows):
    """zsh lists "value -- description" rows (values sharing a description on
    one row), and bare values in columns."""
    listed = {}
    for row in rows:
        values, sep, description = row.partition(" -- ")
        for value in values.split():
            listed[value] = description.strip() if sep else None
    return listed


class ShellTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.node = ScriptedNode({"/api/v1/group/list": Reply(body=GROUPS)}).__enter__()
        cls.odd = ScriptedNode({"/api/v1/group/list": Reply(body=ODD_GROUPS)}).__enter__()
        cls.stalled = StalledNode()
        cls.addresses = {"node": cls.node.url, "odd": cls.odd.url,
                         "down": f"http://127.0.0.1:{free_port()}", "stalled": cls.stalled.url}

    @classmethod
    def tearDownClass(cls):
        cls.node.__exit__(None, None, None)
        cls.odd.__exit__(None, None, None)
        cls.stalled.close()
        cls.sandbox.remove()

    def offer(self, shell, line, flags):
        """What `shell` offers for `line`: the candidates it lists and the line
        after TAB (None for fish, which is asked without editing a line)."""
        env = dict(self.sandbox.env)
        if shell == "fish":
            script = "viravi completion fish " + " ".join(flags)
            proc = subprocess.run(
                ["fish", "--no-config", "-c", script + " | source; complete -C $argv[1]", line],
                cwd=self.sandbox.work, env=env, capture_output=True, timeout=TIMEOUT)
            self.assertEqual(proc.stderr, b"")
            listed = {}
            for row in proc.stdout.decode().splitlines():
                value, tab, description = row.partition("\t")
                listed[value] = description if tab else None
            return listed, None
        if shell == "bash":
            argv = ["bash", "--noprofile", "--rcfile", self.sandbox.rc("bash", flags), "-i"]
            rows, edited = press_tab(argv, env, self.sandbox.work, line)
            return bash_listing(rows), edited
        env["ZDOTDIR"] = os.path.dirname(self.sandbox.rc("zsh", flags))
        rows, edited = press_tab(["zsh", "-d", "-i"], env, self.sandbox.work, line)
        return zsh_listing(rows), edited

    def check(self, shell, line, expected, flags=()):
        line = line.format(**self.addresses)
        listed, edited = self.offer(shell, line, flags)
        # A word "--id=" keeps its option part: fish and zsh show it in front
        # of each value, bash only the value (its word begins after the "=").
        typed = line[line.rfind(" ") + 1:]
        option_part = typed[:typed.find("=") + 1] if typed.startswith("--") else ""
        listed = {v.removeprefix(option_part): d for v, d in listed.items()}
        before = line[:len(line) - len(typed)] + option_part
        if edited is None:  # fish lists every candidate, even a lone one
            self.assertEqual(listed, expected)
        elif len(expected) == 1:  # inserted whole, quoted as needed, with a blank after it
            self.assertEqual(listed, {})
            words = shlex.split(line[:len(line) - len(typed)])
            self.assertEqual(shlex.split(edited), words + [option_part + next(iter(expected))])
            self.assertTrue(edited.endswith(" "), edited)
        else:  # listed, and what all candidates share inserted
            common = os.path.commonprefix(list(expected)) if expected else ""
            self.assertEqual(listed, expected)
            self.assertEqual(edited, before + common if expected else line)

    def test_completion_in_each_shell(self):
        for shell in ("bash", "zsh", "fish"):
            for name, line, expected in CASES:
                with self.subTest(shell=shell, case=name):
                    self.check(shell, line, expected)

    def test_scripts_without_descriptions(self):
        cases = {name: (line, expected) for name, line, expected in CASES}
        for shell in ("bash", "zsh", "fish"):
            for name in NO_DESCRIPTION_CASES:
                line, expected = cases[name]
                with self.subTest(shell=shell, case=name):
                    self.check(shell, line, dict.fromkeys(expected), ["--no-descriptions"])


class PowershellScriptTest(unittest.TestCase):
    """The script hands the program the words before the cursor, then the word
    under it, and reads each reply line as value, tab, description, up to the
    last line, which holds the directives."""

    def request_of(self, flags):
        script = run("completion", "powershell", *flags).out
        self.assertIn("Register-ArgumentCompleter -Native -CommandName 'viravi'", script)
        calls = re.findall(r"& \$Program (\S+) @Typed \$Current", script)
        self.assertEqual(len(calls), 1, script)
        return calls[0]

    def completions(self, request, typed, current):
        result = run(request, *typed, current)
        self.assertEqual((result.err, result.status), ("", 0))
        *lines, directive = result.out.split("\n")[:-1]
        self.assertTrue(directive.startswith(":"), result.out)
        return dict((line.split("\t", 1) + [None])[:2] for line in lines if line)

    def test_calls_into_the_request_command(self):
        with ScriptedNode({"/api/v1/group/list": Reply(body=GROUPS)}) as node:
            cases = [
                ([], ["group"], "j", {"join": "加入群组"}),
                ([], ["--node", node.url, "group", "join"], "", GROUP_IDS),
                ([], ["--node", node.url, "group", "join"], "grp:d", {"grp:dev": "dev"}),
                ([], ["group", "send", "--message"], "", {}),
                (["--no-descriptions"], ["--node", node.url, "group", "info"], "",
                 dict.fromkeys(GROUP_IDS)),
            ]
            for flags, typed, current, expected in cases:
                with self.subTest(flags=flags, typed=typed, current=current):
                    request = self.request_of(flags)
                    self.assertEqual(self.completions(request, typed, current), expected)


if __name__ == "__main__":
    unittest.main()
