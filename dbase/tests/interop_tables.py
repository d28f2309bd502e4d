#!/usr/bin/python3
"""Tables written by the file layer, read by two independent readers
(dbfread and dbf), and tables written by dbf, read by the file layer."""

import datetime
import json
import os
import subprocess
import sys
import tempfile

try:
    import dbf
    import dbfread
except ImportError as missing:
    print('SKIPPED: %s (install python3-dbfread and python3-dbf)' % missing)
    sys.exit(77)

DRIVER = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def expected_value(ftype, raw):
    """The value a reader should give for the stored field text."""
    if ftype == 'C':
        return raw.rstrip()
    if ftype == 'N':
        text = raw.strip()
        return float(text) if text else None
    if ftype == 'D':
        return datetime.date(int(raw[:4]), int(raw[4:6]), int(raw[6:8]))
    if ftype == 'L':
        return raw in 'YyTt'
    return raw


def same(ftype, got, want):
    if ftype == 'C':
        return (got or '').rstrip() == want
    if ftype == 'N':
        return (got is None and want is None) or (got is not None and float(got) == want)
    if ftype == 'D':
        return got is not None and (got.year, got.month, got.day) == (want.year, want.month, want.day)
    return bool(got) == want


def tables_written_here(work):
    subprocess.run([DRIVER, 'write', work], check=True)
    with open(os.path.join(work, 'expect.json')) as f:
        expect = json.load(f)
    path = os.path.join(work, expect['table'])
    fields = expect['fields']
    today = datetime.date.today()
    want_all = [(r['deleted'], [expected_value(fields[i][1], v) for i, v in enumerate(r['values'])])
                for r in expect['records']]

    # dbfread keeps active and deleted records apart, each in file order.
    t = dbfread.DBF(path, load=True, char_decode_errors='strict')
    check(t.header.numrecords == expect['count'], 'dbfread: record count')
    check(t.date == today, 'dbfread: header date %s, today %s' % (t.date, today))
    check([(f.name, f.type, f.length, f.decimal_count) for f in t.fields] ==
          [tuple(f) for f in fields], 'dbfread: field list')
    for got_list, deleted in ((t.records, False), (t.deleted, True)):
        want = [values for d, values in want_all if d == deleted]
        check(len(got_list) == len(want), 'dbfread: %d records with deleted=%s, want %d'
              % (len(got_list), deleted, len(want)))
        for n, (rec, values) in enumerate(zip(got_list, want)):
            for (name, ftype, _, _), w in zip(fields, values):
                if not same(ftype, rec[name], w):
                    check(False, 'dbfread: record %d field %s: %r, want %r' % (n, name, rec[name], w))

    # dbf gives every record with its deletion flag.
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        check(len(table) == expect['count'], 'dbf: record count')
        check(table.last_update == today, 'dbf: header date %s' % table.last_update)
        for n, (rec, (deleted, values)) in enumerate(zip(table, want_all)):
            check(dbf.is_deleted(rec) == deleted, 'dbf: record %d deleted flag' % (n + 1))
            for (name, ftype, _, _), w in zip(fields, values):
                got = rec[name.lower()]
                if not same(ftype, got, w):
                    check(False, 'dbf: record %d field %s: %r, want %r' % (n + 1, name, got, w))
    finally:
        table.close()


def tables_written_by_dbf(work):
    path = os.path.join(work, 'FOREIGN.DBF')
    table = dbf.Table(path, 'NAME C(20); AMT N(8,2); QTY N(5,0); WHEN D; OK L; ZIP C(10)',
                      dbf_type='db3')
    table.open(dbf.READ_WRITE)
    rows = []
    for i in range(1, 41):
        row = ('NAME %d' % i, i * 1.25 - 20, i * 3, datetime.date(1980 + i % 20, 1 + i % 12, 1 + i % 28),
               i % 2 == 0, '%05d' % (i * 37))
        table.append(row)
        rows.append(row)
    for i, rec in enumerate(table):
        if i % 5 == 4:
            dbf.delete(rec)
    table.close()
    with open(path, 'rb') as f:
        raw = f.read()
    header_length = int.from_bytes(raw[8:10], 'little')
    print('dbf wrote a header of %d bytes for 6 fields' % header_length)

    out = subprocess.run([DRIVER, 'read', path], check=True, capture_output=True, text=True).stdout
    got = json.loads(out)
    check(got['count'] == 40, 'layer: count %d' % got['count'])
    check([f[0] for f in got['fields']] == ['NAME', 'AMT', 'QTY', 'WHEN', 'OK', 'ZIP'], 'layer: names')
    check([f[1:] for f in got['fields']] == [['C', 20, 0], ['N', 8, 2], ['N', 5, 0], ['D', 8, 0],
                                             ['L', 1, 0], ['C', 10, 0]], 'layer: field shapes')
    stamp = datetime.date(*got['date'])
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    check(stamp == table.last_update, 'layer: date %s, dbf says %s' % (stamp, table.last_update))
    table.close()
    for i, (rec, row) in enumerate(zip(got['records'], rows)):
        name, amt, qty, when, ok, zipc = rec['values']
        check(rec['deleted'] == (i % 5 == 4), 'layer: record %d deleted flag' % (i + 1))
        check(name.rstrip() == row[0] and not name.startswith(' '), 'layer: record %d NAME %r' % (i + 1, name))
        check(float(amt) == round(row[1], 2), 'layer: record %d AMT %r' % (i + 1, amt))
        check(int(qty) == row[2], 'layer: record %d QTY %r' % (i + 1, qty))
        check(when == row[3].strftime('%Y%m%d'), 'layer: record %d WHEN %r' % (i + 1, when))
        check(ok in ('T', 'Y') if row[4] else ok in ('F', 'N'), 'layer: record %d OK %r' % (i + 1, ok))
        check(zipc.rstrip() == row[5], 'layer: record %d ZIP %r' % (i + 1, zipc))


with tempfile.TemporaryDirectory() as work:
    tables_written_here(work)
with tempfile.TemporaryDirectory() as work:
    tables_written_by_dbf(work)
if failures:
    print('%d checks failed' % len(failures))
    sys.exit(1)
print('tables: all checks passed')
