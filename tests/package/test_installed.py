"""The installed package, used the way a user meets it, with nothing from the
source tree on any path: viravi on PATH answers the development node, man
finds and renders its pages, and a new interactive bash, zsh and fish
complete its commands without anyone loading a script.

Run by scripts/package_test.sh after it has installed the package."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness import clean_env, free_port  # noqa: E402
from test_completion_shells import DUMP_KEY, INPUTRC, PROMPT, press_tab  # noqa: E402

DEVNODE = os.path.join(HERE, "..", "..", "devnode", "devnode.py")
TIMEOUT = 60

# Ours, by the paths each tool looks in by itself.
INSTALLED = [
    "/usr/bin/viravi",
    "/usr/share/man/man1/viravi.1.gz",
    "/usr/share/man/man1/viravi-group-join.1.gz",
    "/usr/share/bash-completion/completions/viravi",
    "/usr/share/zsh/vendor-completions/_viravi",
    "/usr/share/fish/vendor_completions.d/viravi.fish",
    "/usr/share/doc/viravi/README.md.gz",
    "/usr/share/doc/viravi/docs/connecting.md.gz",
    "/usr/share/doc/viravi/copyright",
]

# What each shell's start-up adds for the test alone: a known prompt and a
# key that prints the line being edited. Completion itself is what a user of
# a fresh account has: Debian's default ~/.bashrc (which loads
# bash-completion) and zsh's compinit.
BASHRC_TAIL = f"""
PS1='{PROMPT}'
bind -x '"\\C-x\\C-b": printf "LINE<%s>\\n" "$READLINE_LINE"'
"""
ZSHRC = f"""\
PS1='{PROMPT}'
unsetopt beep prompt_sp
unset zle_bracketed_paste
autoload -U compinit && compinit
__dump_line() {{ zle -I; print -r -- "LINE<$BUFFER>" }}
zle -N __dump_line
bindkey '^X^B' __dump_line
"""
assert DUMP_KEY == b"\x18\x02"


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="viravi-installed-")
        shutil.copy("/etc/skel/.bashrc", cls.home)
        with open(os.path.join(cls.home, ".bashrc"), "a") as f:
            f.write(BASHRC_TAIL)
        with open(os.path.join(cls.home, ".zshrc"), "w") as f:
            f.write(ZSHRC)
        with open(os.path.join(cls.home, ".inputrc"), "w") as f:
            f.write(INPUTRC)
        # Only the system's own directories: the source tree and any build of
        # it stay out of reach.
        cls.env = clean_env({
            "PATH": "/usr/bin:/bin", "HOME": cls.home, "ZDOTDIR": cls.home,
            "INPUTRC": os.path.join(cls.home, ".inputrc"), "TERM": "dumb", "LANG": "C.UTF-8",
            "MANPAGER": "cat",
            # Not 80 columns: man-db then neither reads nor keeps formatted
            # copies in /var/cache/man, which could outlive the package.
            "MANWIDTH": "100",
        })
        for name in ("BASH_ENV", "ENV", "PROMPT_COMMAND", "LC_ALL", "MANPATH", "XDG_CONFIG_HOME",
                     "XDG_DATA_HOME", "XDG_DATA_DIRS", "fish_function_path", "VIRAVI_BIN"):
            cls.env.pop(name, None)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    def run_installed(self, *argv):
        return subprocess.run(argv, cwd=self.home, env=self.env, capture_output=True,
                              timeout=TIMEOUT)

    def test_files_where_each_tool_looks(self):
        self.assertEqual(shutil.which("viravi", path=self.env["PATH"]), "/usr/bin/viravi")
        for path in INSTALLED:
            with self.subTest(path=path):
                owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
                self.assertEqual(owner.stdout, f"viravi: {path}\n", owner.stderr)

    def test_status_answers_from_the_development_node(self):
        port = free_port()
        node = subprocess.Popen([sys.executable, DEVNODE, "--port", str(port)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            url = f"http://127.0.0.1:{port}"
            for _ in range(100):
                try:
                    urllib.request.urlopen(url + "/api/v1/status", timeout=1).read()
                    break
                except OSError:
                    time.sleep(0.05)
            result = self.run_installed("viravi", "--node", url, "status")
        finally:
            node.terminate()
            node.wait()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn("🪽 WYR Node Status\n", result.stdout.decode())
        self.assertIn("  状态:     running\n", result.stdout.decode())

    def test_https_loads_the_packaged_tls_engine(self):
        # Traced by the dynamic loader: an https address makes the installed
        # program open the TLS build of its engine from the package's private
        # folder, with the system's OpenSSL; the closed port then fails the
        # call at the connection, not at loading.
        port = free_port()
        trace = os.path.join(self.home, "ld-trace")
        env = dict(self.env, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace)
        url = f"https://127.0.0.1:{port}"
        result = subprocess.run(["viravi", "--node", url, "status"], cwd=self.home, env=env,
                                capture_output=True, timeout=TIMEOUT)
        traces = [name for name in os.listdir(self.home) if name.startswith("ld-trace.")]
        opened = set()
        for name in traces:
            with open(os.path.join(self.home, name)) as f:
                opened.update(line.split("file=")[1].split()[0] for line in f
                              if "file=" in line and "[0];  generating link map" in line)
            os.remove(os.path.join(self.home, name))
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", f'❌ 连接失败: Get "{url}/api/v1/status": dial tcp '
                                  f"127.0.0.1:{port}: connect: connection refused\n"))
        engine = glob.glob("/usr/lib/*/viravi/libviravi-curl-tls.so")
        self.assertEqual(len(engine), 1, engine)
        self.assertIn(engine[0], {os.path.normpath(path) for path in opened})
        self.assertIn("libssl.so.3", {os.path.basename(path) for path in opened})

    def test_man_renders_the_pages(self):
        cases = {
            "viravi": ["viravi - WYR Node Control CLI", "控制和管理 WYR 节点",
                       "viravi-group(1)", "HTTPS_PROXY"],
            "viravi-group-join": ["viravi-group-join - 加入群组",
                                  "viravi group join <group_id> [flags]",
                                  "-i, --id string", "viravi-group(1)"],
        }
        for page, expected in cases.items():
            with self.subTest(page=page):
                result = self.run_installed("man", "--warnings", page)
                self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
                for text in expected:
                    self.assertIn(text, result.stdout.decode())

    def test_new_shells_complete_commands(self):
        shells = {
            "bash": ["bash", "--noprofile", "-i"],
            "zsh": ["zsh", "-i"],
        }
        for shell, argv in shells.items():
            with self.subTest(shell=shell):
                shown, edited = press_tab(argv, self.env, self.home, "viravi gr")
                self.assertEqual((shown, edited), ([], "viravi group "))
        with self.subTest(shell="fish"):
            result = self.run_installed("fish", "-c", "complete -C 'viravi gr'")
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            self.assertEqual(result.stdout.decode(), "group\t群组管理\n")


if __name__ == "__main__":
    unittest.main()
