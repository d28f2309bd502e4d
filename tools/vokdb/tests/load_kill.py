#!/usr/bin/python3
"""vokdb load killed at random moments: afterwards the table holds either
exactly its old records or all of the new ones, counted, for the file layer
(vokdb info and dump) and for two independent readers (dbfread and dbf)."""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import dbf
    import dbfread
except ImportError as missing:
    print('SKIPPED: %s (install python3-dbfread and python3-dbf)' % missing)
    sys.exit(77)

VOKDB = sys.argv[1]
TRIALS = int(sys.argv[2]) if len(sys.argv) > 2 else 40
OLD_ROWS, NEW_ROWS = 200, 60000
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL:', what)


def vokdb(*args, **kw):
    return subprocess.run([VOKDB] + list(args), capture_output=True, **kw)


def rows_csv(path, first, count):
    with open(path, 'w') as f:
        f.write('CODE,NAME,QTY,*\n')
        for n in range(first, first + count):
            f.write('K%06d,NAME %d,%d,%s\n' % (n, n, n % 1000, '*' if n % 7 == 3 else ''))


def records_seen(path):
    """The record count each reader sees, and the last record's code."""
    seen = {}
    info = vokdb('info', path)
    check(info.returncode == 0, 'vokdb info after a kill: %s' % info.stderr)
    for line in info.stdout.decode().splitlines():
        if line.startswith('Records'):
            seen['layer'] = int(line.split()[1])
    dump = vokdb('dump', path, '--csv').stdout.decode().splitlines()
    seen['dump'] = len(dump) - 1
    last_dump = dump[-1].split(',')[2] if len(dump) > 1 else None
    reader = dbfread.DBF(path, load=True)
    seen['dbfread'] = len(reader.records) + len(reader.deleted)
    last_reader = reader.records[-1]['CODE'] if reader.records else None
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        seen['dbf'] = len(table)
        last_dbf = table[-1].code.strip() if len(table) else None
    finally:
        table.close()
    return seen, {last_dump, last_reader, last_dbf}


def main():
    work = tempfile.mkdtemp(prefix='vokdb-kill-')
    try:
        base = os.path.join(work, 'BASE.DBF')
        table = os.path.join(work, 'T.DBF')
        check(vokdb('create', base, 'CODE:C:7,NAME:C:20,QTY:N:5').returncode == 0, 'create')
        rows_csv(os.path.join(work, 'old.csv'), 1, OLD_ROWS)
        check(vokdb('load', base, os.path.join(work, 'old.csv')).returncode == 0, 'first load')
        new_csv = os.path.join(work, 'new.csv')
        rows_csv(new_csv, OLD_ROWS + 1, NEW_ROWS)
        with open(base, 'rb') as f:
            original = f.read()
        header_length = original[8] | original[9] << 8
        # A load left alone, for its time and its result.
        shutil.copy(base, table)
        start = time.monotonic()
        check(vokdb('load', table, new_csv).returncode == 0, 'whole load')
        whole = time.monotonic() - start
        seen, last = records_seen(table)
        check(set(seen.values()) == {OLD_ROWS + NEW_ROWS}, 'whole load counted: %s' % seen)
        check(last == {'K%06d' % (OLD_ROWS + NEW_ROWS)}, 'whole load ends with its last row: %s' % last)

        outcomes = {'old': 0, 'new': 0}
        rng = random.Random(15)
        for trial in range(TRIALS):
            shutil.copy(base, table)
            proc = subprocess.Popen([VOKDB, 'load', table, new_csv],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, whole * 1.2))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            seen, last = records_seen(table)
            counts = set(seen.values())
            check(len(counts) == 1, 'trial %d: the readers disagree: %s' % (trial, seen))
            count = counts.pop() if len(counts) == 1 else None
            if count == OLD_ROWS:
                outcomes['old'] += 1
                check(last == {'K%06d' % OLD_ROWS}, 'trial %d: old last record %s' % (trial, last))
            elif count == OLD_ROWS + NEW_ROWS:
                outcomes['new'] += 1
                check(last == {'K%06d' % (OLD_ROWS + NEW_ROWS)}, 'trial %d: new last record %s' % (trial, last))
            else:
                check(False, 'trial %d: %s records, neither old nor new' % (trial, seen))
            # The old records keep every byte (the header's date and count aside).
            with open(table, 'rb') as f:
                now = f.read(len(original) - 1)
            check(now[header_length:len(original) - 1] == original[header_length:-1],
                  'trial %d: old records changed' % trial)
            leftovers = [n for n in os.listdir(work) if n.startswith('.vok')]
            check(not leftovers, 'trial %d: left behind %s' % (trial, leftovers))
        print('kills: %s (a whole load takes %.3f s)' % (outcomes, whole))
    finally:
        shutil.rmtree(work)
    if failures:
        print('%d failures' % len(failures))
        sys.exit(1)
    print('ok')


main()
