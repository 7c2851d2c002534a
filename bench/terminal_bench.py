#!/usr/bin/env python3
"""Runs the terminal output benchmark; bench/terminal.sh builds and calls this.

Times `viravi group info` against a local node that answers with a reply
body of SIZE_MB, with standard output on a pipe and on a pseudo-terminal in
raw mode (where every byte goes through the filter that escapes control
characters), and prints the best wall time of RUNS runs and the output rate.
Two bodies: a JSON body (shown indented) and the same bytes behind a "<",
which is no JSON and so is shown as it came. With a second binary (e.g. one
built before a change) its figures are printed beside for comparison.

usage: terminal_bench.py VIRAVI [OTHER_VIRAVI] (env SIZE_MB, RUNS)
"""

import errno
import http.server
import os
import pathlib
import select
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = pathlib.Path(__file__).resolve().parent


class Node(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(body):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header('Content-Length', str(len(body)))
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(body)

    node = Node(('127.0.0.1', 0), Handler)
    threading.Thread(target=node.serve_forever, daemon=True).start()
    return node


def one_run(viravi, url, on_tty):
    """Wall time of one run and the number of bytes it wrote."""
    if on_tty:
        reader, writer = os.openpty()
        tty.setraw(writer)
    else:
        reader, writer = os.pipe()
    start = time.perf_counter()
    proc = subprocess.Popen([viravi, '-n', url, 'group', 'info', 'G1'], stdout=writer,
                            stdin=subprocess.DEVNULL)
    os.close(writer)
    total = 0
    while True:
        select.select([reader], [], [])
        try:
            data = os.read(reader, 1 << 20)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b''
        if not data:
            break
        total += len(data)
    os.close(reader)
    if proc.wait() != 0:
        raise RuntimeError(f'{viravi} failed')
    return time.perf_counter() - start, total


def best(viravi, url, on_tty, runs):
    results = [one_run(viravi, url, on_tty) for _ in range(runs)]
    return min(wall for wall, _ in results), results[0][1]


def main():
    binaries = sys.argv[1:3]
    size = os.environ.get('SIZE_MB', '10')
    runs = int(os.environ.get('RUNS', '5'))
    with tempfile.TemporaryDirectory(prefix='terminal-bench-') as scratch:
        path = pathlib.Path(scratch) / 'body.json'
        subprocess.run([sys.executable, str(HERE / 'gen_bodies.py'), size, str(path)], check=True)
        json_body = path.read_bytes()
    print(f'body {len(json_body) / 1e6:.1f} MB, best of {runs} runs')
    print(f'{"body":<10} {"binary":<28} {"output to":<9} {"seconds":>8} {"MB out":>7} '
          f'{"MB/s":>7}')
    for kind, body in (('JSON', json_body), ('not JSON', b'<' + json_body)):
        node = serve(body)
        url = f'http://127.0.0.1:{node.server_address[1]}'
        try:
            for viravi in binaries:
                for on_tty in (False, True):
                    wall, out = best(viravi, url, on_tty, runs)
                    print(f'{kind:<10} {viravi[-28:]:<28} {"terminal" if on_tty else "pipe":<9} '
                          f'{wall:8.3f} {out / 1e6:7.1f} {out / wall / 1e6:7.1f}')
                    sys.stdout.flush()
        finally:
            node.shutdown()
            node.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
