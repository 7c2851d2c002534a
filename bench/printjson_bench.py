#!/usr/bin/env python3
"""Runs the printJson benchmark; bench/printjson.sh builds and calls this.

Times bench_printjson (viravi's printJson on a body read from a file),
`jq .` and `python3 -m json.tool --sort-keys` on generated bodies of the
given sizes, all in one run, and prints per tool and size: the best wall
time of RUNS runs as MB/s, the speed relative to jq, the peak resident
memory, that peak as a multiple of the body size, and the same multiple
after subtracting what the program holds for an empty body (code and
libraries, which do not grow with the body).

Wall times come from the clock around each run. Peak memory comes from
/usr/bin/time -v when it is installed; otherwise from the child's resource
usage as wait4 reports it, which can include memory of the forking
interpreter and so overstates small figures.

usage: printjson_bench.py BENCH_PRINTJSON [BENCH_NUMBERS] (env SIZES, RUNS)
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
TIME = '/usr/bin/time'


def best_wall(command, runs):
    best = float('inf')
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        best = min(best, time.perf_counter() - start)
    return best


def peak_kb(command, scratch):
    if os.access(TIME, os.X_OK):
        report = scratch / 'time.txt'
        subprocess.run([TIME, '-v', '-o', str(report)] + command,
                       stdout=subprocess.DEVNULL, check=True)
        for line in report.read_text().splitlines():
            if 'Maximum resident set size' in line:
                return int(line.rsplit(':', 1)[1])
        raise RuntimeError('no peak memory in /usr/bin/time report')
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_maxrss


def tools(ours, body):
    return {
        'viravi printJson': [ours, str(body)],
        'jq .': ['jq', '.', str(body)],
        'json.tool --sort-keys': [sys.executable, '-m', 'json.tool', '--sort-keys', str(body)],
    }


def generate(size_mb, path, kind='mixed'):
    subprocess.run([sys.executable, str(HERE / 'gen_bodies.py'), str(size_mb), str(path), kind],
                   check=True)
    return path.stat().st_size


def main():
    ours = sys.argv[1]
    numbers = sys.argv[2] if len(sys.argv) > 2 else None
    sizes = os.environ.get('SIZES', '1 10 100').split()
    runs = int(os.environ.get('RUNS', '3'))
    if not shutil.which('jq'):
        sys.exit('jq is not installed')
    scratch = pathlib.Path(tempfile.mkdtemp(prefix='printjson-bench-'))
    try:
        empty = scratch / 'empty.json'
        empty.write_text('{}')
        baselines = {name: peak_kb(command, scratch)
                     for name, command in tools(ours, empty).items()}
        print(f'runs per figure: {runs} (best wall time kept); peak memory via '
              f'{"/usr/bin/time -v" if os.access(TIME, os.X_OK) else "wait4"}')
        print(f'{"body":>8}  {"tool":<22} {"seconds":>8} {"MB/s":>8} {"vs jq":>7} '
              f'{"peak MB":>8} {"peak/body":>9} {"above empty/body":>16}')
        first_body = None
        for size in sizes:
            body = scratch / f'body_{size}.json'
            body_bytes = generate(size, body)
            first_body = first_body or body
            results = {name: (best_wall(command, runs), peak_kb(command, scratch) * 1024)
                       for name, command in tools(ours, body).items()}
            jq_wall = results['jq .'][0]
            for name, (wall, peak) in results.items():
                above = (peak - baselines[name] * 1024) / body_bytes
                print(f'{size + " MB":>8}  {name:<22} {wall:8.3f} {body_bytes / wall / 1e6:8.1f} '
                      f'{jq_wall / wall:6.1f}x {peak / 1e6:8.1f} {peak / body_bytes:9.2f} '
                      f'{above:16.2f}')
            sys.stdout.flush()

        # Our output must read back to the body's data; Python keeps integers
        # exact, so a rounded identifier would show here.
        shown = subprocess.run([ours, str(first_body)], stdout=subprocess.PIPE, check=True).stdout
        same = json.loads(first_body.read_bytes()) == json.loads(shown)
        print('check: printJson output reads back to the body\'s data:', 'yes' if same else 'NO')

        integers = scratch / 'integers.json'
        body_bytes = generate(10, integers, 'integers')
        wall = best_wall([ours, str(integers)], runs)
        print(f'integer-only 10 MB body: viravi printJson {body_bytes / wall / 1e6:.1f} MB/s')
        if numbers and os.access(numbers, os.X_OK):
            subprocess.run([numbers], check=True)
        return 0 if same else 1
    finally:
        shutil.rmtree(scratch)


if __name__ == '__main__':
    sys.exit(main())
