#!/usr/bin/env python3
"""Runs the reply benchmark; bench/replies.sh builds viravi and calls this.

For each generated body, a local node serves that body with its length for
every path, and viravi runs `status` and `group list` (layouts of their own)
and `group info G1` (the pretty output) against it: the best wall time of
RUNS runs, the peak resident memory of one run, and that peak as a multiple
of the body size. Bodies:

- status-shaped: a status object whose fields are followed by a large task
  list (gen_bodies.py), SIZES MB each;
- group-list-shaped: an array of group records, SIZES MB each;
- an object of 10^6 keys (about 16 MB) and 5 million empty arrays (15 MB),
  the shapes that cost a tree of generic values the most.

Peak memory comes from /usr/bin/time -v when it is installed, otherwise from
the child's resource usage as wait4 reports it, which may include this
interpreter's pages and so overstates small figures.

usage: replies_bench.py VIRAVI (env SIZES, RUNS)
"""

import http.server
import os
import pathlib
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
TIME = '/usr/bin/time'


class Node(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Serves the file `body` to every GET and POST, with its length."""
    daemon_threads = True
    body = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def serve(self):
        length = int(self.headers.get('Content-Length') or 0)
        if length:
            self.rfile.read(length)
        path = self.server.body
        self.send_response_only(200)
        self.send_header('Content-Length', str(path.stat().st_size))
        self.send_header('Connection', 'close')
        self.end_headers()
        with path.open('rb') as f:
            self.wfile.flush()
            self.connection.sendfile(f)
        self.close_connection = True

    do_GET = do_POST = serve


def best_wall(command, runs):
    best = float('inf')
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def peak_kb(command, scratch):
    if os.access(TIME, os.X_OK):
        report = scratch / 'time.txt'
        subprocess.run([TIME, '-v', '-o', str(report)] + command, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for line in report.read_text().splitlines():
            if 'Maximum resident set size' in line:
                return int(line.rsplit(':', 1)[1])
        raise RuntimeError('no peak memory in /usr/bin/time report')
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_maxrss


def write_status_body(size_mb, path):
    """A status object whose fields are followed by a large task list."""
    tasks = path.with_suffix('.tasks')
    subprocess.run([sys.executable, str(HERE / 'gen_bodies.py'), str(size_mb), str(tasks)],
                   check=True)
    with path.open('wb') as out, tasks.open('rb') as body:
        out.write(b'{"status":"running","uptime":3725,"peer_count":3,"group_count":2,'
                  b'"dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":1000000},'
                  b'"mail_stats":{"total_messages":7,"store_count":5,"fetch_count":2},'
                  b'"log":')
        shutil.copyfileobj(body, out)
        out.write(b'}')
    tasks.unlink()


def write_groups_body(size_mb, path):
    size = int(float(size_mb) * 1_000_000)
    with path.open('wb') as out:
        written = out.write(b'[')
        i = 0
        while written < size - 200:
            batch = b','.join(
                b'{"group_id":"grp-%012d","name":"Group %d, a team","members":%d,'
                b'"created_at":%d}' % (n, n, n % 50, 1700000000 + n) for n in range(i, i + 10000))
            written += out.write((b',' if i else b'') + batch)
            i += 10000
        out.write(b']')


def write_keys_body(path):
    with path.open('wb') as out:
        out.write(b'{' + b','.join(b'"key_%07d":%d' % (i, i % 100) for i in range(1_000_000)) +
                  b',"status":"running"}')


def write_empties_body(path):
    with path.open('wb') as out:
        out.write(b'[' + b'[],' * 4_999_999 + b'[]]')


def main():
    viravi = sys.argv[1]
    sizes = os.environ.get('SIZES', '20 200').split()
    runs = int(os.environ.get('RUNS', '3'))
    scratch = pathlib.Path(tempfile.mkdtemp(prefix='replies-bench-'))
    node = Node(('127.0.0.1', 0), Handler)
    threading.Thread(target=node.serve_forever, daemon=True).start()
    address = f'127.0.0.1:{node.server_address[1]}'
    commands = {
        'status': ['status'],
        'group list': ['group', 'list'],
        'group info (pretty)': ['group', 'info', 'G1'],
    }
    bodies = []
    for size in sizes:
        bodies.append((f'status {size} MB', lambda p, s=size: write_status_body(s, p)))
        bodies.append((f'groups {size} MB', lambda p, s=size: write_groups_body(s, p)))
    bodies.append(('10^6 keys', write_keys_body))
    bodies.append(('[],[],…', write_empties_body))
    try:
        print(f'viravi: {viravi}')
        print(f'runs per figure: {runs} (best wall time kept); peak memory via '
              f'{"/usr/bin/time -v" if os.access(TIME, os.X_OK) else "wait4"}')
        print(f'{"body":<14} {"MB":>7}  {"command":<20} {"seconds":>8} {"peak MB":>8} '
              f'{"peak/body":>9}')
        for name, write in bodies:
            path = scratch / 'body.json'
            write(path)
            node.body = path
            body_bytes = path.stat().st_size
            for label, args in commands.items():
                command = [viravi, '-n', address, *args]
                wall = best_wall(command, runs)
                peak = peak_kb(command, scratch) * 1024
                print(f'{name:<14} {body_bytes / 1e6:7.1f}  {label:<20} {wall:8.3f} '
                      f'{peak / 1e6:8.1f} {peak / body_bytes:9.2f}')
                sys.stdout.flush()
            path.unlink()
    finally:
        node.shutdown()
        shutil.rmtree(scratch)
    return 0


if __name__ == '__main__':
    sys.exit(main())
