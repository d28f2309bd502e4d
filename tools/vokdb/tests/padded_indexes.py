#!/usr/bin/python3
"""Indexes in the padded layout of other programs (entries rounded up to a
multiple of 4 bytes), written by the independent writer of ndx_layout.py:
`vokdb keys --check` accepts them, and keys added through the file layer for
new records keep the file's stride and padding, so that both vokdb and the
independent reader still read it whole.

Usage: padded_indexes.py VOKDB INTEROP_DRIVER
"""

import os
import random
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'dbase', 'tests'))
import ndx_layout  # noqa: E402

VOKDB, DRIVER = sys.argv[1], sys.argv[2]
LAYOUT = ndx_layout.__file__
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def require(result, what):
    if result.returncode != 0:
        print('FAIL: %s: %s' % (what, result.stderr.strip()))
        sys.exit(1)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def rows(rng, first, n):
    out = []
    for i in range(first, first + n):
        out.append('86%011d,%s,%05d,19%02d%02d%02d,%.2f' % (
            rng.randint(0, 10 ** 11), rng.choice(['ACME SUPPLY', 'BAKER & SONS', 'CITY HALL', 'ZED']) + ' %d' % (i % 17),
            rng.randint(0, 99999), rng.randint(80, 99), rng.randint(1, 12), rng.randint(1, 28),
            rng.randint(-396, 3996) / 4))
    return 'INVOICE,NAME,ZIP,MANIF_DATE,CHARGES\n' + '\n'.join(out) + '\n'


# Field, entry size the padded layout gives it, fills of leaves and inner pages.
INDEXES = [('INVOICE', 24, 9, 3), ('NAME', 40, 12, 12), ('ZIP', 20, 25, 4), ('MANIF_DATE', 16, 31, 31),
           ('CHARGES', 16, 5, 2)]

with tempfile.TemporaryDirectory() as work:
    rng = random.Random(1991)
    table = os.path.join(work, 'VOKH.DBF')
    csv = os.path.join(work, 'rows.csv')
    require(run(VOKDB, 'create', table, 'INVOICE:C:13,NAME:C:30,ZIP:C:10,MANIF_DATE:D,CHARGES:N:6:2'), 'create')
    with open(csv, 'w') as f:
        f.write(rows(rng, 1, 300))
    require(run(VOKDB, 'load', table, csv), 'load')

    for field, entry_size, leaf_fill, inner_fill in INDEXES:
        index = os.path.join(work, field + '.NDX')
        r = run(sys.executable, LAYOUT, 'padded', table, field, index, '--leaf-fill', str(leaf_fill),
                '--inner-fill', str(inner_fill))
        check(r.returncode == 0, '%s: writing the padded index: %s' % (field, r.stderr))
        with open(index, 'rb') as f:
            written = ndx_layout.Index(f.read())
        check(written.entry_size == entry_size, '%s: entry size %d' % (field, written.entry_size))
        r = run(VOKDB, 'keys', index, '--check', table)
        check(r.returncode == 0, '%s: vokdb keys --check: %s' % (field, r.stderr.strip()))

    # New records, their keys added through the file layer.
    with open(csv, 'w') as f:
        f.write(rows(rng, 301, 120))
    require(run(VOKDB, 'load', table, csv), 'second load')
    fields, records = ndx_layout.read_table(table)
    offsets, at = {}, 0
    for name, ftype, width in fields:
        offsets[name] = (at, width, ftype)
        at += width
    for field, entry_size, _, _ in INDEXES:
        index = os.path.join(work, field + '.NDX')
        start, width, ftype = offsets[field]
        ops = os.path.join(work, field + '.ops')
        with open(ops, 'w') as f:
            for number in range(301, len(records) + 1):
                value = records[number - 1][start:start + width]
                key = (ndx_layout.numeric_key(value.decode()) if ftype == 'N' else
                       ndx_layout.date_key(value.decode()) if ftype == 'D' else value)
                f.write('add %s %d\n' % (key.hex(), number))
        r = run(DRIVER, 'ndx', index, ops)
        adds = [line.split() for line in r.stdout.splitlines() if line.startswith('add ')]
        check(r.returncode == 0 and len(adds) == 120 and all(a[2] == '0' for a in adds),
              '%s: adding through the file layer' % field)
        check('close 0' in r.stdout, '%s: close after adding' % field)
        r = run(VOKDB, 'keys', index, '--check', table)
        check(r.returncode == 0, '%s: vokdb keys --check after adding: %s' % (field, r.stderr.strip()))
        with open(index, 'rb') as f:
            grown = ndx_layout.Index(f.read())
        check(grown.entry_size == entry_size, '%s: entry size %d after adding' % (field, grown.entry_size))
        try:
            check(len(grown.walk()) == len(records), '%s: entries after adding' % field)
        except ndx_layout.LayoutError as e:
            check(False, '%s after adding: %s' % (field, e))
        print('%s: %d entries of %d bytes, depth %d' % (field, len(records), grown.entry_size, grown.depth()))

if failures:
    print('%d checks failed' % len(failures))
    sys.exit(1)
print('padded indexes: all checks passed')
