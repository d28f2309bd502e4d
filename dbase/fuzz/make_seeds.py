#!/usr/bin/python3
"""Writes the small seed files of the fuzz corpora."""
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
import ndx_layout  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))


def table(fields, records, terminator=b'\r\0', version=3):
    header_length = 32 + 32 * len(fields) + len(terminator)
    record_length = 1 + sum(w for _, _, w, _ in fields)
    out = bytearray(struct.pack('<BBBBIHH20x', version, 86, 7, 4, len(records), header_length,
                                record_length))
    for name, ftype, width, dec in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), ftype.encode(), width, dec)
    out += terminator
    for flag, body in records:
        out += flag + body.encode('latin-1')
    return bytes(out + b'\x1a')


os.makedirs(os.path.join(here, 'corpus_table'), exist_ok=True)
os.makedirs(os.path.join(here, 'corpus_index'), exist_ok=True)
parcel = [('INVOICE', 'C', 13, 0), ('AMT', 'N', 8, 2), ('WHEN', 'D', 8, 0), ('OK', 'L', 1, 0),
          ('ZONE', 'C', 4, 0)]
rows = [(b' ' if i % 3 else b'*', 'INV%010d' % i + '%8.2f' % (i * 1.5 - 4) + '199%d0%d1%d' % (i % 10, 1 + i % 9, i % 10)
         + 'YN'[i % 2] + '%4d' % (i % 8)) for i in range(12)]
with open(os.path.join(here, 'corpus_table', 'parcel.dbf'), 'wb') as f:
    f.write(table(parcel, rows))
with open(os.path.join(here, 'corpus_table', 'one_terminator.dbf'), 'wb') as f:
    f.write(table([('ZIP_PREFIX', 'C', 3, 0), ('SHIPPED', 'C', 3, 0)],
                  [(b' ', '100UPS'), (b'*', '101FDX'), (b'X', '102   ')], terminator=b'\r'))
with open(os.path.join(here, 'corpus_table', 'memo.dbf'), 'wb') as f:
    f.write(table([('NOTE', 'M', 10, 0), ('QTY', 'N', 5, 0)], [(b' ', '         1   42')], version=0x83))

keys = [(('K%02d' % (i % 9)).ljust(20).encode(), i + 1) for i in range(40)]
with open(os.path.join(here, 'corpus_index', 'char3.ndx'), 'wb') as f:
    f.write(ndx_layout.build(keys, 20, False, 'NAME', 6, 3, False))
nums = [(struct.pack('<d', (i - 10) / 4), i + 1) for i in range(30)]
with open(os.path.join(here, 'corpus_index', 'num2.ndx'), 'wb') as f:
    f.write(ndx_layout.build(nums, 8, True, 'AMT', 10, 4, True))
with open(os.path.join(here, 'corpus_index', 'empty.ndx'), 'wb') as f:
    f.write(ndx_layout.build([], 10, False, 'ZIP', 1, 2, False))


def with_count(data, page, count):
    """`data` with the key count of `page` replaced by `count`."""
    out = bytearray(data)
    struct.pack_into('<I', out, page * ndx_layout.PAGE, count)
    return bytes(out)


# Damaged counts in inner pages and leaves, so that the fuzzer starts next
# to them: a count that wraps when the last entry is added to it, an inner
# page without keys, and counts far above a page's room.
deep = ndx_layout.build(keys, 20, False, 'NAME', 4, 2, False)
root = struct.unpack_from('<I', deep, 0)[0]
with open(os.path.join(here, 'corpus_index', 'deep.ndx'), 'wb') as f:
    f.write(deep)
for name, page, count in [('inner_wrap.ndx', root, 0xFFFFFFFF), ('inner_zero.ndx', root, 0),
                          ('inner_large.ndx', root, 0x80000000), ('leaf_large.ndx', 1, 0xFFFFFFFE)]:
    with open(os.path.join(here, 'corpus_index', name), 'wb') as f:
        f.write(with_count(deep, page, count))
