#!/usr/bin/env python3
"""Lays out the demo desk (build/demo) from the generated installation image.

    demo_desk.py start IMAGE DESK   make DESK from IMAGE when it is missing;
                                    otherwise keep everything entered there
    demo_desk.py reset IMAGE DESK   replace DESK with a fresh copy of IMAGE

`start` never rewrites a file that holds the desk's work.  Of an existing desk
it only refreshes the stand-in programs (the image's executable files, which a
rebuild of the programs changes) and adds files that the image has and the
desk lacks (a report script or table that a newer build brings), except the
data tables and indexes that vok makes itself from the templates.  When a
table of the desk no longer has the layout of the image's (a changed template,
say), it says so on one line and leaves the desk as it is.

Both replace whole files and folders by writing beside them and renaming the
result in, so an interrupted run leaves the old desk or the new one.
"""

import os
import shutil
import struct
import sys

DATA = "DATA"
# The data tables and the templates their layouts come from.
DATA_TEMPLATES = {"VOK.DBF": "VOKSTR.DBF", "VOKH.DBF": "VOKSTR.DBF",
                  "VOKC.DBF": "VOKCSTR.DBF"}
# What vok makes itself in the data folder when it is missing (the tables
# from their templates, the indexes from the tables); a desk that lacks one
# gets it from vok, never the demo's parcels back from the image.
VOK_MAKES = set(DATA_TEMPLATES) | {"VOK.NDX", "VOKC.NDX", "VOKHINV.NDX", "VOKHNME.NDX",
                                   "VOKHZIP.NDX", "VOKHDTE.NDX", "VOKHID.NDX",
                                   "VOK.LCK"}


def layout(path):
    """The field descriptors of a dBASE table as (name, type, length,
    decimals) tuples, or None when the file is not a readable table."""
    try:
        with open(path, "rb") as f:
            head = f.read(32)
            if len(head) < 32:
                return None
            header_len = struct.unpack("<H", head[8:10])[0]
            if header_len < 33 or header_len > 32 + 32 * 1024 + 1:
                return None
            rest = f.read(header_len - 32)
    except OSError:
        return None
    fields = []
    for at in range(0, len(rest) - 31, 32):
        d = rest[at:at + 32]
        if d[0] == 0x0D:
            break
        name = d[:11].split(b"\0", 1)[0].decode("latin-1")
        fields.append((name, chr(d[11]), d[16], d[17]))
    return fields


def outdated_tables(image, desk):
    """Tables of the desk whose layout differs from what this build makes."""
    changed = []
    for root, _dirs, files in os.walk(image):
        rel_root = os.path.relpath(root, image)
        for name in sorted(files):
            if not name.upper().endswith(".DBF"):
                continue
            rel = os.path.normpath(os.path.join(rel_root, name))
            mine = os.path.join(desk, rel)
            if os.path.exists(mine) and layout(mine) != layout(os.path.join(image, rel)):
                changed.append(rel)
    data = os.path.join(desk, DATA)
    for table, template in DATA_TEMPLATES.items():
        mine = os.path.join(data, table)
        rel = os.path.join(DATA, table)
        if rel in changed or not os.path.exists(mine):
            continue
        if layout(mine) != layout(os.path.join(image, template)):
            changed.append(rel)
    return sorted(set(changed))


def copy_beside(src, dst):
    """Copies one file into place through a file beside it."""
    tmp = dst + ".new"
    shutil.copy2(src, tmp)
    with open(tmp, "rb") as f:
        os.fsync(f.fileno())
    os.replace(tmp, dst)


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            ca, cb = fa.read(1 << 20), fb.read(1 << 20)
            if ca != cb:
                return False
            if not ca:
                return True


def copy_tree(image, desk):
    """A fresh copy of the image at DESK, renamed in whole."""
    stage = desk + ".new"
    old = desk + ".old"
    for leftover in (stage, old):
        if os.path.lexists(leftover):
            shutil.rmtree(leftover)
    shutil.copytree(image, stage, symlinks=True)
    if os.path.lexists(desk):
        os.rename(desk, old)
    os.rename(stage, desk)
    if os.path.lexists(old):
        shutil.rmtree(old)


def start(image, desk):
    if not os.path.isdir(desk):
        # An interrupted reset leaves the old desk beside: bring it back
        # rather than starting afresh over the operator's work.
        if os.path.isdir(desk + ".old"):
            os.rename(desk + ".old", desk)
        else:
            copy_tree(image, desk)
            print(f"{desk}: a new demo installation")
            return 0
    added = []
    for root, dirs, files in os.walk(image):
        rel_root = os.path.relpath(root, image)
        in_data = rel_root.split(os.sep)[0] == DATA
        os.makedirs(os.path.join(desk, rel_root), exist_ok=True)
        for name in files:
            if in_data and name.upper() in VOK_MAKES:
                continue
            src = os.path.join(root, name)
            dst = os.path.join(desk, rel_root, name)
            if not os.path.exists(dst):
                copy_beside(src, dst)
                added.append(os.path.normpath(os.path.join(rel_root, name)))
            elif os.access(src, os.X_OK) and not same_bytes(src, dst):
                copy_beside(src, dst)
    if added:
        print(f"{desk}: added from this build: {', '.join(sorted(added))}")
    changed = outdated_tables(image, desk)
    if changed:
        print(f"{desk}: older than this build (the layout of {', '.join(changed)} differs); "
              f"your data is kept, 'make demo' starts afresh")
    return 0


def reset(image, desk):
    print(f"Replacing {desk} with a fresh demo installation: "
          "whatever was entered there is gone.")
    copy_tree(image, desk)
    return 0


def main(argv):
    if len(argv) != 4 or argv[1] not in ("start", "reset"):
        print("usage: demo_desk.py start|reset IMAGE DESK", file=sys.stderr)
        return 2
    image, desk = argv[2], argv[3].rstrip("/")
    if not os.path.isdir(image):
        print(f"demo_desk: {image}: no installation image (cmake --build ... --target demo)",
              file=sys.stderr)
        return 1
    return start(image, desk) if argv[1] == "start" else reset(image, desk)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
