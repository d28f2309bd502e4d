"""Index files read and written from their stored layout.

An index file is a row of 512-byte pages; page 0 is the header (root page,
next free page, key length, maximum keys per page, key type, entry size,
key expression).  Every other page holds a key count and entries of
(child page, record number, key).  A page is a leaf when its first entry's
child page is 0; an inner page with n keys holds n + 1 entries, the last one
pointing to the subtree of all larger keys.  Numbers are little-endian.
Entries are key length + 8 bytes, or padded with zeros to a multiple of 4
(the header's entry size says which).

As a program it writes the index of a table's field in the padded layout,
as other programs write them, for tests of the desk's existing files:

    ndx_layout.py padded TABLE.DBF FIELD OUT.NDX [--leaf-fill N] [--inner-fill N]

Every record (void ones too) is indexed under its number.  Character keys
are the field's stored bytes; numeric and date keys are the 8-byte doubles
the system makes.  Pages are filled to the room of a page unless the fill
options say fewer entries.
"""

import struct
import sys

PAGE = 512


class LayoutError(Exception):
    pass


def sort_key(numeric, key):
    return struct.unpack('<d', key)[0] if numeric else key


class Index:
    def __init__(self, data):
        if len(data) < PAGE:
            raise LayoutError('shorter than the header page')
        self.data = data
        self.root, self.next_free = struct.unpack_from('<II', data, 0)
        self.key_length = data[12]
        self.max_keys = data[14]
        self.key_type = struct.unpack_from('<H', data, 16)[0]
        self.entry_size = data[18]
        least = self.key_length + 8
        if not least <= self.entry_size <= (least + 3) // 4 * 4:
            raise LayoutError('entry size %d for key length %d' % (self.entry_size, self.key_length))
        end = data.index(b'\0', 24)
        self.expression = data[24:end].decode('latin-1')
        self.numeric = self.key_type == 1

    def page(self, number):
        if number <= 0 or number >= self.next_free:
            raise LayoutError('page %d outside 1..%d' % (number, self.next_free - 1))
        start = number * PAGE
        if start + PAGE > len(self.data):
            raise LayoutError('page %d past the end of the file' % number)
        return self.data[start:start + PAGE]

    def entries(self, number):
        """(leaf, [(child, record, key)]) of one page."""
        raw = self.page(number)
        count = struct.unpack_from('<I', raw, 0)[0]
        first_child = struct.unpack_from('<I', raw, 4)[0]
        leaf = first_child == 0
        if not leaf and count == 0:
            raise LayoutError('inner page %d without keys' % number)
        n = count if leaf else count + 1
        limit = self.max_keys if leaf else self.max_keys - 1
        if count > limit:
            raise LayoutError('page %d holds %d keys, at most %d' % (number, count, limit))
        out = []
        for i in range(n):
            at = 4 + i * self.entry_size
            child, record = struct.unpack_from('<II', raw, at)
            out.append((child, record, raw[at + 8:at + 8 + self.key_length]))
        return leaf, out

    def order(self, entry):
        return (sort_key(self.numeric, entry[0]), entry[1])

    def walk(self):
        """Every (key, record) of the leaves in stored order, after checking
        the tree: one depth for all leaves, pages used once, leaf entries in
        key and record order, inner keys equal to the largest key below."""
        seen = set()
        leaf_depths = set()
        out = []

        def visit(number, depth):
            if number in seen:
                raise LayoutError('page %d reached twice' % number)
            if depth > 40:
                raise LayoutError('tree deeper than 40 levels')
            seen.add(number)
            leaf, ents = self.entries(number)
            if leaf:
                leaf_depths.add(depth)
                for child, record, key in ents:
                    out.append((key, record))
                return ents[-1][2] if ents else None
            largest = None
            for i, (child, record, key) in enumerate(ents):
                if child == 0:
                    raise LayoutError('inner page %d entry %d has no child' % (number, i + 1))
                largest = visit(child, depth + 1)
                if largest is None:
                    raise LayoutError('empty page below inner page %d' % number)
                if i < len(ents) - 1 and key != largest:
                    raise LayoutError('inner page %d entry %d: key %r, largest below %r'
                                      % (number, i + 1, key, largest))
            return largest

        visit(self.root, 0)
        if len(leaf_depths) > 1:
            raise LayoutError('leaves at depths %s' % sorted(leaf_depths))
        for a, b in zip(out, out[1:]):
            if self.order(a) >= self.order(b):
                raise LayoutError('entries out of order: %r then %r' % (a, b))
        return out

    def depth(self):
        d, number = 1, self.root
        while True:
            leaf, ents = self.entries(number)
            if leaf or not ents:
                return d
            number, d = ents[0][0], d + 1


def _groups(items, size, cap, least):
    """Splits items into groups of `size` (the last one up to `cap`), none
    smaller than `least` unless there are fewer items."""
    groups = [items[i:i + size] for i in range(0, len(items), size)]
    while len(groups) > 1 and len(groups[-1]) < least:
        if len(groups[-2]) + len(groups[-1]) <= cap:
            groups[-2:] = [groups[-2] + groups[-1]]
        else:
            groups[-2:] = [groups[-2][:-1], groups[-2][-1:] + groups[-1]]
    return groups


def padded_size(key_length):
    """The entry size of the padded layout: key length + 8 up to a multiple of 4."""
    return (key_length + 8 + 3) // 4 * 4


def build(entries, key_length, numeric, expression, leaf_fill, inner_fill, zero_inner_records,
          padded=False):
    """An index file holding `entries` [(key bytes, record)], with leaves of
    `leaf_fill` keys and inner pages of `inner_fill` entries; `padded` pads
    the entries to a multiple of 4 bytes."""
    entry_size = padded_size(key_length) if padded else key_length + 8
    max_keys = 504 // entry_size
    assert 1 <= leaf_fill <= max_keys and 2 <= inner_fill <= max_keys
    ordered = sorted(set(entries), key=lambda e: (sort_key(numeric, e[0]), e[1]))
    pages = {}
    next_page = [1]

    def new_page(leaf, ents):
        number = next_page[0]
        next_page[0] += 1
        raw = bytearray(PAGE)
        struct.pack_into('<I', raw, 0, len(ents) if leaf else len(ents) - 1)
        for i, (child, record, key) in enumerate(ents):
            at = 4 + i * entry_size
            struct.pack_into('<II', raw, at, child, record)
            raw[at + 8:at + 8 + key_length] = key
        pages[number] = bytes(raw)
        return number

    # Each level is a list of (page, largest key, its record).
    level = []
    for group in _groups(ordered, leaf_fill, max_keys, 1) if ordered else [[]]:
        ents = [(0, record, key) for key, record in group]
        last = group[-1] if group else (bytes(key_length), 0)
        level.append((new_page(True, ents), last[0], last[1]))
    while len(level) > 1:
        upper = []
        for group in _groups(level, inner_fill, max_keys, 2):
            ents = []
            for page, key, record in group:
                ents.append((page, 0 if zero_inner_records else record, key))
            upper.append((new_page(False, ents), group[-1][1], group[-1][2]))
        level = upper
    root = level[0][0]
    header = bytearray(PAGE)
    struct.pack_into('<IIIHHHHI', header, 0, root, next_page[0], 0, key_length, max_keys,
                     1 if numeric else 0, entry_size, 0)
    header[24:24 + len(expression)] = expression.encode('latin-1')
    return bytes(header) + b''.join(pages[n] for n in range(1, next_page[0]))


def read_table(path):
    """(fields [(name, type, width)], records [bytes]) of a table file."""
    with open(path, 'rb') as f:
        data = f.read()
    count, header_length, record_length = struct.unpack_from('<IHH', data, 4)
    fields, at = [], 32
    while at + 32 <= header_length and data[at] != 0x0D:
        name = data[at:at + 11].split(b'\0')[0].decode('latin-1')
        fields.append((name, chr(data[at + 11]), data[at + 16]))
        at += 32
    records = [data[header_length + i * record_length + 1:header_length + (i + 1) * record_length]
               for i in range(count)]
    return fields, records


_TENTH = struct.unpack('>d', bytes.fromhex('3FB9999999999999'))[0]


def numeric_key(text):
    """The 8-byte key of a number's text: digits summed in doubles, the
    fraction with the system's constant just below 0.1."""
    i, n = 0, len(text)
    while i < n and text[i] in ' \t':
        i += 1
    negative = False
    if i < n and text[i] in '+-':
        negative = text[i] == '-'
        i += 1
    value = 0.0
    while i < n and text[i].isdigit():
        value = value * 10 + int(text[i])
        i += 1
    fraction, scale = 0.0, 1.0
    if i < n and text[i] == '.':
        i += 1
        while i < n and text[i].isdigit():
            scale *= _TENTH
            fraction += int(text[i]) * scale
            i += 1
    value += fraction
    return struct.pack('<d', -value if negative else value)


def date_key(text):
    """The 8-byte key of a date YYYYMMDD: its day number, the year read as
    19YY."""
    yy, month, day = int(text[2:4]), int(text[4:6]), int(text[6:8])
    leap = yy % 4 == 0 and yy != 0
    days = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    if not 1 <= month <= 12 or not 1 <= day <= days[month - 1]:
        raise ValueError('not a date: %r' % text)
    whole_years = sum(366 if y % 4 == 0 and y != 0 else 365 for y in range(yy))
    return struct.pack('<d', float(2415020 + whole_years + sum(days[:month - 1]) + day))


def table_index(table, field, padded, leaf_fill=None, inner_fill=None):
    """The index file of `field` over every record of `table`."""
    fields, records = read_table(table)
    offset = 0
    for name, ftype, width in fields:
        if name == field:
            break
        offset += width
    else:
        raise LayoutError('%s: no field %s' % (table, field))
    numeric = ftype in 'ND'
    key_length = 8 if numeric else width
    entries = []
    for number, record in enumerate(records, 1):
        value = record[offset:offset + width]
        if ftype == 'N':
            key = numeric_key(value.decode('latin-1'))
        elif ftype == 'D':
            key = date_key(value.decode('latin-1'))
        else:
            key = value
        entries.append((key, number))
    max_keys = 504 // (padded_size(key_length) if padded else key_length + 8)
    return build(entries, key_length, numeric, field, leaf_fill or max_keys, inner_fill or max_keys,
                 False, padded)


def main(argv):
    args, options = [], {}
    i = 0
    while i < len(argv):
        if argv[i] in ('--leaf-fill', '--inner-fill') and i + 1 < len(argv):
            options[argv[i][2:].replace('-', '_')] = int(argv[i + 1])
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != 4 or args[0] != 'padded':
        sys.stderr.write('usage: ndx_layout.py padded TABLE.DBF FIELD OUT.NDX '
                         '[--leaf-fill N] [--inner-fill N]\n')
        return 2
    data = table_index(args[1], args[2], True, **options)
    with open(args[3], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
