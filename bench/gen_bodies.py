#!/usr/bin/env python3
"""Writes reply bodies of a given size for the printJson benchmark.

A body looks like a large task list as a node might send it: one object
holding an array of task records with unsorted keys (so every object must be
sorted), nested messages, escaped and non-ASCII texts, small and large
integers (beyond 2^53 and 2^64), fractions and exponents, and arrays of small
numbers. Output is deterministic for a given size and kind.

usage: gen_bodies.py SIZE_MB OUTPUT_FILE [mixed|integers]
"""

import json
import random
import sys

TEXTS = [
    'plain ascii words and more words',
    'quote " backslash \\ slash / tab \t newline \n',
    '<b>bold</b> & "html" sensitive',
    'non-ASCII: héllo wörld, 你好世界, emoji \U0001F600',
    'separators \u2028 and \u2029 and control \u0001',
]


def task_record(rng, index):
    record = {
        'task_id': 9007199254740993 + index,
        'id': f'task-{index:08d}',
        'state': rng.choice(['submitted', 'working', 'completed', 'canceled']),
        'progress': rng.random(),
        'created_at': 1712345678901 + index,
        'big': 18446744073709551615 + index,
        'score': rng.choice([-1.5e-7, 2.5e21, 0.001, 12.0, -0.0, 1e300]),
        'ok': rng.random() < 0.5,
        'none': None,
        'tags': rng.sample(['alpha', 'beta', 'gamma', 'delta', 'wyr/dht', 'wyr/chat'], 3),
        'message': {
            'role': 'user',
            'parts': [{'kind': 'text', 'text': rng.choice(TEXTS)}],
            'meta': {'seq': index, 'retries': rng.randrange(5), 'ratio': index / 7},
        },
        'metrics': [rng.randrange(100) for _ in range(12)],
    }
    keys = list(record)
    rng.shuffle(keys)
    return {key: record[key] for key in keys}


def integer_record(rng, index):
    return [rng.randrange(1000) for _ in range(20)] + [9007199254740993 + index, -index]


def main():
    size = int(float(sys.argv[1]) * 1_000_000)
    path = sys.argv[2]
    kind = sys.argv[3] if len(sys.argv) > 3 else 'mixed'
    make = task_record if kind == 'mixed' else integer_record
    rng = random.Random(20240601)
    with open(path, 'w', encoding='utf-8') as out:
        written = out.write('{"node":"wyr-bench","tasks":[')
        index = 0
        while written < size - 100:
            text = json.dumps(make(rng, index), ensure_ascii=index % 2 == 0,
                              separators=(',', ':'))
            if index:
                text = ',' + text
            written += len(text.encode('utf-8'))
            out.write(text)
            index += 1
        out.write('],"count":%d}' % index)


if __name__ == '__main__':
    main()
