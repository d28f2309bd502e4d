#!/usr/bin/env python3
"""voksetup in a real terminal (tmux): the form, the hand-over of the
terminal to VOKHED and its editor, the save, and the shell screen put back.

    tmux_voksetup.py --bin DIR

Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or the programs missing).
"""

import argparse
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, check, run_in_pane, shquote, wait_exit_zero  # noqa: E402


def write_settings(path):
    """VOKSYS.DBF with one record: UPS, C:\\VOK\\, 5, N."""
    fields = [(b"D_CARRIER", b"C", 3), (b"DATA_DIR", b"C", 40), (b"WEIGHT", b"N", 3),
              (b"OVERSIZE", b"C", 1)]
    header_length = 32 + 32 * len(fields) + 2
    record_length = 1 + sum(w for _, _, w in fields)
    head = struct.pack("<BBBBIHH20x", 3, 126, 1, 1, 1, header_length, record_length)
    for name, kind, width in fields:
        head += struct.pack("<11sc4xBB14x", name, kind, width, 0)
    head += b"\r\0"
    record = b" UPS" + b"C:\\VOK\\".ljust(40) + b"  5" + b"N"
    with open(path, "wb") as f:
        f.write(head + record + b"\x1a")


def zip_records(path):
    """The (prefix, carrier) records of VOKZC.DBF."""
    with open(path, "rb") as f:
        data = f.read()
    count, header_length, record_length = struct.unpack_from("<IHH", data, 4)
    out = []
    for i in range(count):
        rec = data[header_length + i * record_length: header_length + (i + 1) * record_length]
        out.append((rec[1:4].decode("latin-1"), rec[4:7].decode("latin-1")))
    return out


def run(args):
    voksetup = os.path.join(args.bin, "voksetup")
    vokhed = os.path.join(args.bin, "vokhed")
    if not shutil.which("tmux") or not os.access(voksetup, os.X_OK) or not os.access(vokhed, os.X_OK):
        print("skipped: tmux, voksetup or vokhed missing")
        return SKIP

    def scenario(pane):
        work = pane.workdir
        write_settings(os.path.join(work, "VOKSYS.DBF"))
        # The operator's "editor": notes that it had the terminal and edits
        # the source VOKHED created.
        editor = os.path.join(work, "edit.sh")
        with open(editor, "w") as f:
            f.write("#!/bin/sh\n[ -t 0 ] && echo tty > EDITOR.RAN\n"
                    "cat \"$1\" > SOURCE.SEEN\nprintf '000-499=UPS\\n500-999=RPS\\n#\\n' > \"$1\"\n")
        os.chmod(editor, 0o755)

        before = pane.mark("SHELL-SCREEN-MARK")

        pane.type("EDITOR=./edit.sh %s; echo EXIT=$?" % shquote(voksetup))
        pane.keys("Enter")
        s = pane.wait_for("VOK SYSTEM SETUP", "the setup form")
        check("Carrier Default     [UPS]" in s and "CARRIER DEFAULT" in s, "the form is incomplete", pane)
        check(pane.alternate(), "voksetup does not use the alternate screen", pane)

        pane.keys("Enter")
        pane.wait_for("Create/Edit ZIP-Carrier Table?", "the ZIP-carrier question")
        pane.type("y")
        pane.keys("Enter")
        # The whole form is back once the repaint has also removed the question.
        pane.wait_for(lambda s: "DATA DIRECTORY" in s and "VOK SYSTEM SETUP" in s
                      and "Create/Edit" not in s, "the form back after VOKHED")
        check(os.path.exists(os.path.join(work, "EDITOR.RAN")), "the editor did not get the terminal", pane)
        with open(os.path.join(work, "SOURCE.SEEN")) as f:
            check(f.read() == "000-999=UPS\n###########\n", "VOKHED did not create the default source")

        pane.keys("Escape")
        s = wait_exit_zero(pane)
        check(not pane.alternate(), "the alternate screen is still on", pane)
        check("SHELL-SCREEN-MARK" in s, "the shell screen did not come back", pane)
        # The cursor is back where the shell had it: on the prompt after EXIT=0.
        rows = s.split("\n")
        exit_row = max(i for i, l in enumerate(rows) if l.strip() == "EXIT=0")
        x, y = pane.cursor()
        check(y == exit_row + 1 and y > before[1], "cursor row %d, expected %d" % (y, exit_row + 1), pane)

        recs = zip_records(os.path.join(work, "VOKZC.DBF"))
        check(len(recs) == 1000, "VOKZC.DBF holds %d records" % len(recs))
        check(recs[123] == ("123", "UPS") and recs[500] == ("500", "RPS"),
              "VOKZC.DBF was not built from the edited source: %r %r" % (recs[123], recs[500]))

    return run_in_pane("setup", tempfile.mkdtemp(prefix="vok-setup-tmux-"), scenario)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
