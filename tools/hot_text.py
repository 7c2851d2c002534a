#!/usr/bin/env python3
"""Writes cmd/viravi/hot_text.ld: the functions a run at the terminal
executes, in the order they first run, for the linker to lay out first and
together.

Spread over the whole program, the code of a --help touches some forty
pages of it; each page the process has not yet mapped costs a page fault,
and the code comes back into the caches line by line from all over the
file. Laid out together, it is a handful of pages the kernel maps at once.

For each build directory given (default: build-bench and build, the
optimised and the default build, so that the functions of both are named),
this links the program once more with a link map, runs it under valgrind's
lackey on the runs below, and names each input section that one of them
executes:

  viravi --help
  viravi __complete gr
  viravi --node http://127.0.0.1:PORT status   (devnode/, started here)
  viravi bogus                                 (a failure)

Sections are named by the linker's input-section names, which are the
compiler's (one section per function, -ffunction-sections). A function
renamed or newly inlined since the list was written is only laid out with
the rest of the program: the list makes nothing fail, but it should be
written again when the start-up path changes (bench/bench_startup.sh shows
the page faults of a --help).

Needs valgrind and a configured build of each directory (Ninja); runs on
the machine's own architecture.

  tools/hot_text.py [BUILD_DIR...]
"""

import bisect
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import threading

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(REPO, "cmd", "viravi", "hot_text.ld")
PROGRAM = "cmd/viravi/viravi"
# Where valgrind loads a position-independent program on amd64; checked
# below against the program's entry point, which the trace must hold.
LOAD_BASE = 0x108000

def fail(message):
    sys.exit(f"hot_text: {message}")


def link_with_map(build, work):
    """The program linked again as the build links it, with a link map: the
    copy and its map. The copy lies beside the program, which finds its HTTP
    engine from its own place."""
    subprocess.run(["cmake", "--build", build, "--target", "viravi"], check=True,
                   stdout=subprocess.DEVNULL)
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", PROGRAM], check=True,
                              capture_output=True, text=True).stdout.strip().splitlines()
    link = commands[-1]
    target = f"-o {PROGRAM} "
    if target not in link:
        fail(f"the link command of {build} does not write {PROGRAM}: {link}")
    binary = os.path.join(build, PROGRAM + ".hot-text")
    map_file = os.path.join(work, "viravi.map")
    link = link.replace(target, f"-o {shlex.quote(binary)} -Wl,-Map,{shlex.quote(map_file)} ")
    subprocess.run(["sh", "-c", link], cwd=build, check=True)
    return binary, map_file


def text_sections(map_file):
    """(address, size, name) of every input section the map places in the
    program's code, sorted by address."""
    sections = []
    in_text = False
    with open(map_file) as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line and not line.startswith(" "):
            in_text = line.split()[0] in (".text", ".text.hot")
        elif in_text and line.startswith(" .text"):
            fields = line.split()
            if len(fields) == 1 and i + 1 < len(lines):
                i += 1
                fields += lines[i].split()
            if len(fields) >= 4 and fields[1].startswith("0x"):
                size = int(fields[2], 16)
                name = fields[0]
                # A plain .text comes from a file built without one section
                # per function (the C start-up files): it is named with its
                # file, since the name alone would take every such file.
                if name == ".text":
                    origin = os.path.basename(fields[3])
                    name = f"*{origin.replace('(', ':').rstrip(')')}(.text)"
                else:
                    name = f"*({name})"
                if size:
                    sections.append((int(fields[1], 16), size, name))
        i += 1
    sections.sort()
    return sections


def entry_point(binary):
    with open(binary, "rb") as f:
        header = f.read(64)
    if header[:4] != b"\x7fELF" or header[4] != 2:
        fail(f"{binary} is not a 64-bit ELF program")
    return struct.unpack_from("<Q", header, 24)[0]


def executed_sections(build, runs, work):
    """For each run, the sections it executes in the order it first runs
    them."""
    binary, map_file = link_with_map(build, work)
    try:
        return trace_runs(binary, text_sections(map_file), runs, work)
    finally:
        os.unlink(binary)


def trace_runs(binary, sections, runs, work):
    starts = [s[0] for s in sections]
    entry = LOAD_BASE + entry_point(binary)
    executed = []
    for index, (run, expected) in enumerate(runs):
        order, seen = [], set()
        trace = os.path.join(work, f"trace.{index}")
        status = subprocess.run(["valgrind", "--tool=lackey", "--trace-mem=yes",
                                 f"--log-file={trace}", binary, *run],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        # A run that went another way than meant traces the wrong code.
        if status != expected:
            fail(f"viravi {' '.join(run)} ended with status {status} under valgrind, "
                 f"not {expected}")
        entered = False
        with open(trace) as f:
            for line in f:
                if not line.startswith("I "):
                    continue
                address = int(line[3:].split(",", 1)[0], 16)
                entered = entered or address == entry
                j = bisect.bisect_right(starts, address - LOAD_BASE) - 1
                if j < 0 or address - LOAD_BASE >= sections[j][0] + sections[j][1]:
                    continue
                name = sections[j][2]
                if name not in seen:
                    seen.add(name)
                    order.append(name)
        os.unlink(trace)
        if not entered:
            fail(f"the trace of {' '.join(run)} never reached the program's entry point: "
                 f"valgrind no longer loads it at {LOAD_BASE:#x}")
        executed.append(order)
    return executed


def main():
    builds = sys.argv[1:] or [os.path.join(REPO, "build-bench"), os.path.join(REPO, "build")]
    for build in builds:
        if not os.path.exists(os.path.join(build, "build.ninja")):
            fail(f"{build} is not a configured Ninja build (cmake --preset ...)")
    if subprocess.run(["valgrind", "--version"], capture_output=True).returncode != 0:
        fail("valgrind is not installed")
    for name in ("HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"):
        os.environ.pop(name, None)

    # The development node, in this process, answers the status request.
    sys.path.insert(0, os.path.join(REPO, "devnode"))
    import devnode  # pylint: disable=import-outside-toplevel

    node = devnode.Server(("127.0.0.1", 0), devnode.Handler)
    node.state = devnode.NodeState()
    node.verbose = False
    threading.Thread(target=node.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{node.server_address[1]}"
    runs = [(["--help"], 0), (["__complete", "gr"], 0), (["--node", url, "status"], 0),
            (["bogus"], 1)]

    with tempfile.TemporaryDirectory() as work:
        per_build = [executed_sections(os.path.abspath(build), runs, work) for build in builds]
    node.shutdown()
    # Run by run, each build's sections: what a --help executes in any of
    # the builds comes before what only the later runs do, since a function
    # one build inlines may be a section of its own in another.
    order, seen = [], set()
    for run in range(len(runs)):
        for executed in per_build:
            for name in executed[run]:
                if name not in seen:
                    seen.add(name)
                    order.append(name)

    with open(OUTPUT, "w") as f:
        f.write("/* Written by tools/hot_text.py: the code a --help, a completion request,\n"
                "   a request to the node and a failure execute, in the order they first\n"
                "   run, laid out before the rest of the program (cmd/viravi/CMakeLists.txt).\n"
                "   Write it again with that script when the start-up path changes. */\n"
                "SECTIONS\n{\n  .text.hot :\n  {\n")
        for name in order:
            f.write(f"    {name}\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"hot_text: {len(order)} sections written to {os.path.relpath(OUTPUT, REPO)}")


if __name__ == "__main__":
    main()
