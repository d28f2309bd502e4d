#!/usr/bin/env python3
"""vokday beside vok in a real terminal (tmux), on a copy of the demo
installation: a day end refused while vok runs, and a parcel entered in
vok, manifested by vokday and found in the history by its invoice with its
manifest number on the screen.

    tmux_vokday.py lock|roundtrip --bin DIR --demo DIR

Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or the programs missing).
"""

import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, Failure, Pane, check, shquote  # noqa: E402


def menu(pane):
    pane.wait_for(lambda s: "Options" in s and "Select by pressing" in s, "the Options menu")


def field(pane, prompt, text="", key="Enter"):
    """Waits for a field's help line, then types its answer."""
    pane.wait_for(prompt, "the prompt " + repr(prompt))
    if text:
        pane.type(text)
    pane.keys(key)


def ended(pane):
    pane.wait_for(lambda s: any(l.strip() == "EXIT=0" for l in s.split("\n")), "vok's exit code 0")


def vokday(bindir, desk, *args):
    return subprocess.run([os.path.join(bindir, "vokday")] + list(args), cwd=desk,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def history_row(bindir, desk, invoice):
    out = subprocess.run([os.path.join(bindir, "vokdb"), "dump", os.path.join(desk, "DATA", "VOKH.DBF"),
                          "--csv"], stdout=subprocess.PIPE, text=True).stdout
    for row in csv.DictReader(out.splitlines()):
        if row.get("INVOICE", "").strip() == invoice:
            return {k: (v or "").strip() for k, v in row.items()}
    return None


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
    field(pane, "This must be UNIQUE", "DAYEND1")
    field(pane, "Optional department number")
    field(pane, "Optional Customer ID number")
    field(pane, "Name to be shipped to.", "DAY END PARCEL")
    field(pane, "Optional second name line.")
    field(pane, "Address to be shipped to.", "9 TERMINAL WAY")
    field(pane, "Optional second address line.")
    field(pane, "City to be shipped to.", "ROCHESTER")
    field(pane, "State to be shipped to.", "ny")
    field(pane, "ZIP Code for parcel.", "14623")
    field(pane, "For Special Notes.")
    field(pane, "ENTER=Send", "5")           # the scale's box
    field(pane, "Enter Zone.")
    field(pane, "Enter Y or N... F5=Jump", key="F5")   # the services screen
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
    work = tempfile.mkdtemp(prefix="vokday-tmux-")
    desk = os.path.join(work, "desk")
    shutil.copytree(args.demo, desk)
    pane = None
    try:
        pane = Pane("vokday-" + args.scenario, desk)
        {"lock": lock, "roundtrip": roundtrip}[args.scenario](pane, args.bin)
        return 0
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        if pane is not None:
            pane.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("scenario", choices=["lock", "roundtrip"])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--demo", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
