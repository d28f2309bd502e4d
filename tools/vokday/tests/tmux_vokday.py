#!/usr/bin/env python3
"""vokday beside vok in a real terminal (tmux), on a copy of the demo
installation: a day end refused while vok runs, and a parcel entered in
vok, manifested by vokday and found in the history by its invoice with its
manifest number on the screen.

    tmux_vokday.py lock|roundtrip --bin DIR --demo DIR

Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or the programs missing).
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, check, run_in_pane, shquote, wait_exit_zero  # noqa: E402
from vok_desk import desk_copy, enter_parcel, field, menu, parcel_row  # noqa: E402


def ended(pane):
    wait_exit_zero(pane, "vok's exit code 0")


def vokday(bindir, desk, *args):
    return subprocess.run([os.path.join(bindir, "vokday")] + list(args), cwd=desk,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def history_row(bindir, desk, invoice):
    return parcel_row(os.path.join(bindir, "vokdb"), os.path.join(desk, "DATA", "VOKH.DBF"), invoice)


def lock(pane, bindir):
    desk = pane.workdir
    today = open(os.path.join(desk, "DATA", "VOK.DBF"), "rb").read()
    pane.run("%s T; echo EXIT=$?" % shquote(os.path.join(bindir, "vok")))
    menu(pane)
    r = vokday(bindir, desk, "manifest")
    check(r.returncode == 1, "vokday ran while vok did (exit %d)" % r.returncode, pane)
    check(len(r.stderr.strip().splitlines()) == 1, "not a one-line refusal: %r" % r.stderr, pane)
    check(open(os.path.join(desk, "DATA", "VOK.DBF"), "rb").read() == today, "the today table changed")
    pane.type("q")
    ended(pane)
    r = vokday(bindir, desk, "manifest")
    check(r.returncode == 0, "vokday refused after vok ended: %s" % r.stderr)


def roundtrip(pane, bindir):
    desk = pane.workdir
    printer = os.path.join(desk, "printer.out")   # the label goes there
    pane.run("VOK_PRINTER=%s %s T; echo EXIT=$?" % (shquote(printer), shquote(os.path.join(bindir, "vok"))))
    menu(pane)
    pane.type("a")
    enter_parcel(pane, "DAYEND1", "DAY END PARCEL")
    field(pane, "Enter optional value.", key="F5")
    menu(pane)
    pane.type("q")
    ended(pane)

    r = vokday(bindir, desk, "manifest")
    check(r.returncode == 0, "the day end failed: %s" % r.stderr)
    row = history_row(bindir, desk, "DAYEND1")
    check(row is not None, "the parcel is not in the history")
    number = row["MANIF_NUM"]
    check(len(number) == 9, "no manifest number: %r" % number)

    pane.run("clear; %s H; echo EXIT=$?" % shquote(os.path.join(bindir, "vok")))
    pane.wait_for(lambda s: "HISTORY" in s and "Next Parcel" in s, "the history browse")
    pane.type("i")
    field(pane, "Enter Invoice Number to be found.", "DAYEND1")
    s = pane.wait_for(lambda s: "DAY END PARCEL" in s, "the parcel found in the history")
    check("Manifest Number [%s]" % number in s, "the manifest number %s is not shown" % number, pane)
    pane.type("q")
    ended(pane)


def run(args):
    needed = [os.path.join(args.bin, p) for p in ("vok", "vokday", "vokdb")]
    if not shutil.which("tmux") or not all(os.access(p, os.X_OK) for p in needed) or \
            not os.path.isdir(args.demo):
        print("skipped: tmux, the programs or the demo installation missing")
        return SKIP
    scenario = {"lock": lock, "roundtrip": roundtrip}[args.scenario]
    return run_in_pane("vokday-" + args.scenario, desk_copy(args.demo, "vokday-tmux-"),
                       lambda pane: scenario(pane, args.bin))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("scenario", choices=["lock", "roundtrip"])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--demo", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
