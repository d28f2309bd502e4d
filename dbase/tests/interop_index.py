#!/usr/bin/python3
"""Index files written by the file layer, walked by the reader of
ndx_layout.py; and index files of several levels written by ndx_layout.py,
searched, walked and extended by the file layer, in the plain layout and in
the padded one of other programs (which must keep its stride)."""

import json
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ndx_layout  # noqa: E402

DRIVER = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def ordered(entries, numeric):
    return sorted(set(entries), key=lambda e: (ndx_layout.sort_key(numeric, e[0]), e[1]))


def indexes_written_here(work):
    subprocess.run([DRIVER, 'write', work], check=True)
    with open(os.path.join(work, 'expect.json')) as f:
        expect = json.load(f)
    for spec in expect['indexes']:
        with open(os.path.join(work, spec['file']), 'rb') as f:
            data = f.read()
        ix = ndx_layout.Index(data)
        name = spec['file']
        check(ix.expression == spec['expression'], '%s: expression %r' % (name, ix.expression))
        check(ix.key_length == spec['key_length'], '%s: key length' % name)
        check(ix.numeric == spec['numeric'], '%s: key type' % name)
        check(ix.entry_size == ix.key_length + 8, '%s: entry size' % name)
        check(ix.max_keys == 504 // (ix.key_length + 8), '%s: keys per page' % name)
        check(ix.next_free * 512 == len(data), '%s: next free %d, %d pages' % (name, ix.next_free, len(data) // 512))
        try:
            walked = ix.walk()
        except ndx_layout.LayoutError as e:
            check(False, '%s: %s' % (name, e))
            continue
        want = ordered([(bytes.fromhex(k), r) for k, r in spec['entries']], ix.numeric)
        check(walked == want, '%s: %d entries walked, %d expected, equal %s'
              % (name, len(walked), len(want), walked == want))
        check(ix.depth() >= 2, '%s: depth %d' % (name, ix.depth()))
        print('%s: %d entries, depth %d, %d pages' % (name, len(walked), ix.depth(), ix.next_free))


def run_driver(path, ops):
    ops_path = path + '.ops'
    with open(ops_path, 'w') as f:
        for op in ops:
            f.write(' '.join(str(x) for x in op) + '\n')
    out = subprocess.run([DRIVER, 'ndx', path, ops_path], check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines()]


def first_at_or_after(want, key, numeric):
    """(result, record) that a search of `key` should give."""
    if not want:
        return 7, None
    k = ndx_layout.sort_key(numeric, key)
    for entry_key, record in want:
        ek = ndx_layout.sort_key(numeric, entry_key)
        if ek >= k:
            return (0 if ek == k else 8), record
    return 9, None


def padding_is_zero(ix):
    """Whether the bytes between each counted entry's key and the next entry
    are zero in every page."""
    width = ix.entry_size - ix.key_length - 8
    for number in range(1, ix.next_free):
        leaf, ents = ix.entries(number)
        raw = ix.page(number)
        for i in range(len(ents)):
            end = 4 + i * ix.entry_size + 8 + ix.key_length
            if raw[end:end + width] != bytes(width):
                return False
    return True


def indexes_written_there(work, rng):
    char_keys = [('%-10s' % rng.choice(['ALPHA', 'BETA', 'GAMMA', 'DELTA', 'EPS', 'Z\xe9TA'])
                  + '%d' % rng.randint(0, 30))[:10].ljust(10).encode('latin-1') for _ in range(600)]
    invoices = [('86%011d' % rng.randint(0, 10 ** 11)).encode() for _ in range(400)]
    cases = [
        # name, key length, numeric, keys, leaf fill, inner fill, inner records 0, padded
        ('CHAR.NDX', 10, False, char_keys, 20, 5, True, False),
        ('CHARR.NDX', 10, False, char_keys, 28, 28, False, False),
        ('NUM.NDX', 8, True, [struct.pack('<d', rng.choice([-1, 1]) * rng.randint(0, 500) / 4)
                              for _ in range(300)], 31, 3, False, False),
        ('LONG.NDX', 100, False, [(('K%03d' % rng.randint(0, 60)) * 25).encode() for _ in range(200)],
         4, 2, True, False),
        ('EMPTY.NDX', 12, False, [], 1, 2, False, False),
        # Entries of 24 bytes for 13-byte keys, 100 for 90-byte ones.
        ('PADINV.NDX', 13, False, invoices, 21, 21, False, True),
        ('PADNAME.NDX', 30, False, [k.ljust(30) for k in char_keys], 7, 3, True, True),
        ('PADLONG.NDX', 90, False, [(('K%03d' % rng.randint(0, 60)) * 23)[:90].encode() for _ in range(150)],
         5, 2, False, True),
    ]
    for name, key_length, numeric, keys, leaf_fill, inner_fill, zero, padded in cases:
        entries = [(k, rng.randint(1, 1000)) for k in keys]
        data = ndx_layout.build(entries, key_length, numeric, 'EXPR', leaf_fill, inner_fill, zero, padded)
        path = os.path.join(work, name)
        with open(path, 'wb') as f:
            f.write(data)
        built = ndx_layout.Index(data)
        want = ordered(entries, numeric)
        distinct = sorted({k for k, _ in want}, key=lambda k: ndx_layout.sort_key(numeric, k))
        # Searches: every stored key, and keys between and beyond them.
        probes = list(distinct)
        if numeric:
            probes += [struct.pack('<d', v) for v in (-1000.0, 1000.0, 0.1, -0.3, 62.6)]
        else:
            probes += [b'\x00' * key_length, b'\xff' * key_length, b'BETA' + b' ' * (key_length - 4),
                       b'K030' + b' ' * (key_length - 4)]
        ops = [('find', p.hex()) for p in probes]
        # Additions: repeats, keys equal to the stored ones (those of inner
        # entries among them) with other record numbers, and new keys.
        adds = []
        for k, r in rng.sample(want, min(len(want), 20)):
            adds.append((k, r))
            adds.append((k, rng.randint(1, 2000)))
        for _ in range(150):
            adds.append((rng.choice(keys) if keys and rng.random() < 0.5 else
                         (struct.pack('<d', rng.randint(-600, 600) / 8) if numeric
                          else bytes(rng.choice(b'ABGZK\xe9 ') for _ in range(key_length))),
                         rng.randint(1, 2000)))
        ops += [('add', k.hex(), r) for k, r in adds]
        ops += [('find', p.hex()) for p in probes]
        lines = run_driver(path, ops)

        walked = [(bytes.fromhex(l[1]), int(l[2])) for l in lines if l[0] == 'walk']
        back = [(bytes.fromhex(l[1]), int(l[2])) for l in lines if l[0] == 'back']
        ends = {l[0]: int(l[1]) for l in lines if l[0] in ('walk-end', 'back-end', 'close')}
        check(walked == want, '%s: walk forwards (%d of %d)' % (name, len(walked), len(want)))
        check(back == want[::-1], '%s: walk backwards' % name)
        check(ends.get('walk-end') == (7 if not want else 9), '%s: end of forward walk %s' % (name, ends))
        check(ends.get('back-end') == (7 if not want else 11), '%s: end of backward walk' % name)
        check(ends.get('close') == 0, '%s: close' % name)
        finds = [l for l in lines if l[0] == 'find']
        after = ordered(entries + adds, numeric)
        for i, l in enumerate(finds):
            table = want if i < len(probes) else after
            result, record = first_at_or_after(table, bytes.fromhex(l[1]), numeric)
            got = (int(l[2]), int(l[3]))
            ok = got[0] == result and (record is None or got[1] == record)
            check(ok, '%s: find %s gave %s, want %s %s' % (name, l[1][:24], got, result, record))
        check(all(l[2] == '0' for l in lines if l[0] == 'add'), '%s: every add gave 0' % name)

        with open(path, 'rb') as f:
            grown = f.read()
        ix = ndx_layout.Index(grown)
        check(ix.next_free * 512 == len(grown), '%s: next free after adds' % name)
        check(ix.entry_size == built.entry_size and ix.max_keys == built.max_keys,
              '%s: entry size %d after adds, %d before' % (name, ix.entry_size, built.entry_size))
        check(padding_is_zero(ix), '%s: padding of the entries after adds' % name)
        try:
            check(ix.walk() == after, '%s: entries after adds' % name)
        except ndx_layout.LayoutError as e:
            check(False, '%s after adds: %s' % (name, e))
        print('%s: depth %d built, %d after adding; %d entries' % (name, built.depth(), ix.depth(), len(after)))


with tempfile.TemporaryDirectory() as work:
    indexes_written_here(work)
with tempfile.TemporaryDirectory() as work:
    indexes_written_there(work, random.Random(1986))
if failures:
    print('%d checks failed' % len(failures))
    sys.exit(1)
print('indexes: all checks passed')
