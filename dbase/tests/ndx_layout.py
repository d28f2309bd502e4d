"""Index files read and written from their stored layout.

An index file is a row of 512-byte pages; page 0 is the header (root page,
next free page, key length, maximum keys per page, key type, entry size,
key expression).  Every other page holds a key count and entries of
(child page, record number, key).  A page is a leaf when its first entry's
child page is 0; an inner page with n keys holds n + 1 entries, the last one
pointing to the subtree of all larger keys.  Numbers are little-endian.
"""

import struct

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


def build(entries, key_length, numeric, expression, leaf_fill, inner_fill, zero_inner_records):
    """An index file holding `entries` [(key bytes, record)], with leaves of
    `leaf_fill` keys and inner pages of `inner_fill` entries."""
    entry_size = key_length + 8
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
