#!/usr/bin/env python3
"""vok's today mode in a real terminal (tmux) on a copy of the demo
installation: a parcel entered and saved with its label going to a printer
file, found again by its invoice, its weight changed, and the program left.

    tmux_today.py --bin DIR --demo DIR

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
                                "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, Failure, Pane, check, shquote  # noqa: E402


def field(pane, prompt, text="", key="Enter"):
    """Waits for a field's help line, then types its answer."""
    pane.wait_for(prompt, "the prompt " + repr(prompt))
    if text:
        pane.type(text)
    pane.keys(key)


def menu(pane):
    pane.wait_for(lambda s: "Options" in s and "Select by pressing" in s, "the Options menu")


def stored(vokdb, table, invoice):
    """The fields of the parcel with the invoice, from vokdb dump --csv."""
    out = subprocess.run([vokdb, "dump", table, "--csv"], stdout=subprocess.PIPE, text=True).stdout
    rows = out.splitlines()
    reader = csv.DictReader(rows)
    for row in reader:
        if row.get("INVOICE", "").strip() == invoice:
            return {k: (v or "").strip() for k, v in row.items()}
    return None


def scenario(pane, vok, vokdb, desk):
    printer = os.path.join(desk, "printer.out")
    pane.run("echo TODAY-MARK")
    pane.wait_for(lambda s: s.count("TODAY-MARK") >= 2, "the marker")
    pane.run("VOK_PRINTER=%s %s T; echo EXIT=$?" % (shquote(printer), shquote(vok)))
    menu(pane)
    pane.type("a")
    field(pane, "This must be UNIQUE", "TMUX1")
    field(pane, "Optional department number")
    field(pane, "Optional Customer ID number")
    field(pane, "Name to be shipped to.", "TMUX PARCEL")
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
    field(pane, "Enter optional value.")
    field(pane, "Is this a call tag?")
    field(pane, "Acknowledgment of Delivery")
    field(pane, "Enter the COD amount")
    field(pane, "Tracker Number")
    field(pane, "Print a COD Tag?")
    field(pane, "Print Standard Labels?")
    field(pane, "Print Custom Labels?")
    field(pane, "Print Other Label type?")
    menu(pane)
    label = open(printer, encoding="latin-1").read() if os.path.exists(printer) else ""
    check("TMUX PARCEL" in label and "INVOICE  TMUX1" in label, "the label was not printed", pane)

    pane.type("f")
    pane.wait_for("Find by pressing", "the find menu")
    pane.type("i")
    field(pane, "Enter Invoice Number to be found.", "TMUX1")
    s = pane.wait_for(lambda s: "TMUX PARCEL" in s and "Find by pressing" in s, "the parcel found")
    check("9 TERMINAL WAY" in s, "the parcel's address is not shown", pane)
    pane.type("q")
    menu(pane)

    pane.type("c")
    field(pane, "This must be UNIQUE")
    field(pane, "Optional department number", key="F5")
    field(pane, "ZIP Code for parcel.")
    field(pane, "For Special Notes.")
    field(pane, "Enter Weight of parcel.", "7")
    field(pane, "Enter Zone.")
    field(pane, "Enter Y or N... F5=Jump", key="F5")
    field(pane, "Enter optional value.", key="F5")
    menu(pane)
    pane.type("q")
    s = pane.wait_for(lambda s: any(l.strip() == "EXIT=0" for l in s.split("\n")), "exit code 0")
    check(not pane.alternate(), "the alternate screen is still on", pane)
    check("TODAY-MARK" in s, "the shell screen did not come back", pane)

    row = stored(vokdb, os.path.join(desk, "DATA", "VOK.DBF"), "TMUX1")
    check(row is not None, "the parcel is not in the today table")
    # UPS zone 3: 7 pounds are 3.35 + 6 x 0.24.
    check(row["WEIGHT"] == "7" and row["T_CHARGES"] == "4.79",
          "the changed parcel was not rated again: %s %s" % (row["WEIGHT"], row["T_CHARGES"]))


def run(args):
    vok = os.path.join(args.bin, "vok")
    vokdb = os.path.join(args.bin, "vokdb")
    if not shutil.which("tmux") or not os.access(vok, os.X_OK) or not os.path.isdir(args.demo):
        print("skipped: tmux, vok or the demo installation missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="vok-tmux-")
    desk = os.path.join(work, "desk")
    shutil.copytree(args.demo, desk)
    pane = None
    try:
        pane = Pane("vok-today", desk)
        scenario(pane, vok, vokdb, desk)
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
    ap.add_argument("--bin", required=True)
    ap.add_argument("--demo", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
