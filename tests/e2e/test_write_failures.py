"""Standard output that cannot be written: a full disk, a closed descriptor
or a reader that has gone away, on every kind of output viravi writes. Lost
output is a failure with one line that says why; a failed run keeps its own
message; a completion request stays silent and succeeds."""

import json
import os
import signal
import subprocess
import time
import unittest

from harness import VIRAVI, Reply, ScriptedNode, check_no_sanitizer_report, clean_env, free_port

LOST = "❌ 写入标准输出失败: "
REASONS = {"full": "no space left on device", "closed": "bad file descriptor"}

# A task list of several megabytes: far more than a pipe holds, and many
# times the writer's buffer, so it is written while the reply is shown.
BIG = json.dumps({"tasks": [{"id": f"task-{i:06d}", "state": "completed", "progress": i / 7,
                             "tags": ["a", "b"]} for i in range(50000)]}).encode()
STATUS = (b'{"status":"running","uptime":3725,"peer_count":3,"group_count":2,'
          b'"dht_stats":{"PutCount":1,"GetCount":2,"QueryCount":3},"timestamp":1}')
ROUTES = {
    "/api/v1/group/create": Reply(200, b'{"group_id":"G1"}'),
    "/api/v1/a2a/task/list": Reply(200, BIG),
    "/api/v1/mailbox/stats": Reply(200, b"<html>not JSON</html>"),
    "/api/v1/status": Reply(200, STATUS),
}


def output_paths(url):
    """One command line per way of writing standard output."""
    return {
        "root help": ["--help"],
        "help topic": ["help", "group"],
        "usage of a command": ["group", "info", "-h"],
        "completion script": ["completion", "zsh"],
        "line and small pretty JSON": ["-n", url, "group", "create", "-N", "team"],
        "pretty JSON of several MB": ["-n", url, "a2a", "task-list"],
        "body shown as it came": ["-n", url, "mailbox", "stats"],
        "layout": ["-n", url, "status"],
    }


def spawn(args, stdout, stderr=subprocess.PIPE, restore_signals=True):
    """Starts viravi with standard output on `stdout`: a descriptor or file,
    or "closed" for no standard output at all."""
    command = [VIRAVI, *args]
    if stdout == "closed":
        command = ["/bin/sh", "-c", 'exec "$0" "$@" >&-', *command]
        stdout = None
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                            env=clean_env(), restore_signals=restore_signals)


def finish(proc, timeout=60):
    """Waits for the run; returns its status and what it wrote to standard error."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError(f"viravi still running after {timeout} s")
    err = err or b""
    check_no_sanitizer_report(proc.returncode, err)
    return proc.returncode, err.decode("utf-8", "surrogateescape")


def run_with_stdout(args, target, stderr=subprocess.PIPE):
    """Runs viravi with standard output on /dev/full ("full") or closed."""
    if target == "full":
        with open("/dev/full", "wb") as full:
            return finish(spawn(args, full, stderr))
    return finish(spawn(args, "closed", stderr))


def run_to_gone_reader(args, restore_signals=True):
    """Runs viravi with standard output on a pipe nobody reads any more."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        proc = spawn(args, writer, restore_signals=restore_signals)
    finally:
        os.close(writer)
    return finish(proc)


def run_normally(args):
    proc = subprocess.run([VIRAVI, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          env=clean_env(), timeout=60)
    check_no_sanitizer_report(proc.returncode, proc.stderr)
    return proc.returncode, proc.stdout, proc.stderr.decode("utf-8", "surrogateescape")


class LostOutput(unittest.TestCase):
    def test_every_output_path_reports_a_full_disk_or_closed_descriptor(self):
        with ScriptedNode(ROUTES) as node:
            for name, args in output_paths(node.url).items():
                with self.subTest(path=name):
                    status, out, err = run_normally(args)
                    self.assertEqual((status, err), (0, ""))
                    self.assertTrue(out)
                for target, why in REASONS.items():
                    with self.subTest(path=name, stdout=target):
                        self.assertEqual(run_with_stdout(args, target), (1, LOST + why + "\n"))

    def test_a_failed_run_keeps_its_own_message(self):
        url = f"http://127.0.0.1:{free_port()}"
        with ScriptedNode({"/api/v1/status": Reply(503, b"busy")}) as node:
            failures = {
                "unreachable node": ["-n", url, "group", "create", "-N", "team"],
                "refused request": ["-n", node.url, "status"],
                "missing input, then help": ["group", "info"],
                "parse error": ["group", "info", "--bogus"],
            }
            for name, args in failures.items():
                status, _, own = run_normally(args)
                self.assertEqual(status, 1)
                for target in REASONS:
                    with self.subTest(failure=name, stdout=target):
                        self.assertEqual(run_with_stdout(args, target), (1, own))

    def test_a_completion_request_stays_silent_and_succeeds(self):
        for args in (["__complete", "gr"], ["__completeNoDesc", "completion", ""]):
            for target in REASONS:
                with self.subTest(args=args, stdout=target):
                    self.assertEqual(run_with_stdout(args, target), (0, ""))
            with self.subTest(args=args, stdout="pipe without a reader"):
                self.assertEqual(run_to_gone_reader(args), (0, ""))


class GoneReader(unittest.TestCase):
    def test_every_output_path_ends_by_sigpipe_silently(self):
        # Python starts its children with SIGPIPE at its default unless told
        # otherwise; without restore_signals they inherit it ignored, as
        # from a shell or service manager that ignores it.
        with ScriptedNode(ROUTES) as node:
            for name, args in output_paths(node.url).items():
                for inherited in ("default", "ignored"):
                    with self.subTest(path=name, sigpipe=inherited):
                        self.assertEqual(
                            run_to_gone_reader(args, restore_signals=inherited == "default"),
                            (-signal.SIGPIPE, ""))

    def test_a_reader_that_stops_after_one_line_ends_a_large_reply_at_once(self):
        with ScriptedNode(ROUTES) as node:
            reader, writer = os.pipe()
            proc = spawn(["-n", node.url, "a2a", "task-list"], writer)
            os.close(writer)
            with os.fdopen(reader, "rb") as pipe:
                self.assertEqual(pipe.readline(), "📋 A2A Tasks\n".encode())
            self.assertEqual(finish(proc, timeout=10), (-signal.SIGPIPE, ""))

    def test_a_slow_reader_of_a_non_blocking_pipe_loses_nothing(self):
        with ScriptedNode(ROUTES) as node:
            args = ["-n", node.url, "a2a", "task-list"]
            _, expected, _ = run_normally(args)
            reader, writer = os.pipe()
            os.set_blocking(writer, False)
            proc = spawn(args, writer)
            os.close(writer)
            got = bytearray()
            with os.fdopen(reader, "rb", buffering=0) as pipe:
                while chunk := pipe.read(256 * 1024):
                    got += chunk
                    time.sleep(0.005)
            self.assertEqual(finish(proc), (0, ""))
            self.assertEqual(len(got), len(expected))
            self.assertTrue(got == expected)


class UnwritableStandardError(unittest.TestCase):
    def test_the_status_still_tells_of_the_failure(self):
        url = f"http://127.0.0.1:{free_port()}"
        with ScriptedNode(ROUTES) as node:
            cases = {
                "failed request": (["-n", url, "status"], subprocess.DEVNULL),
                "lost output": (["-n", node.url, "status"], "full"),
            }
            for name, (args, stdout) in cases.items():
                with self.subTest(case=name, stderr="/dev/full"):
                    with open("/dev/full", "wb") as full:
                        if stdout == "full":
                            self.assertEqual(run_with_stdout(args, "full", stderr=full), (1, ""))
                        else:
                            self.assertEqual(finish(spawn(args, stdout, full)), (1, ""))
                with self.subTest(case=name, stderr="pipe without a reader"):
                    reader, writer = os.pipe()
                    os.close(reader)
                    try:
                        if stdout == "full":
                            result = run_with_stdout(args, "full", stderr=writer)
                        else:
                            result = finish(spawn(args, stdout, writer))
                    finally:
                        os.close(writer)
                    self.assertEqual(result, (1, ""))


if __name__ == "__main__":
    unittest.main()
