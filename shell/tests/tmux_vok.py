#!/usr/bin/env python3
"""vok in a real terminal (tmux) on a copy of the demo installation: the
history searched by ZIP code and left again, a customer added and found
again, and a parcel entered with its label going to a printer file, found
again by its invoice and its weight changed.  Each run ends with the shell
screen back.

    tmux_vok.py history|customer|today --bin DIR --demo DIR

Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or the programs missing).
"""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, check, run_in_pane, shquote, wait_exit_zero  # noqa: E402
from vok_desk import desk_copy, enter_parcel, field, menu, parcel_row  # noqa: E402


def start(pane, vok, mode, marker):
    pane.run("echo %s" % marker)
    pane.wait_for(lambda s: s.count(marker) >= 2, "the marker")
    pane.run("%s %s; echo EXIT=$?" % (shquote(vok), mode))


def ended(pane, marker):
    s = wait_exit_zero(pane)
    check(not pane.alternate(), "the alternate screen is still on", pane)
    check(marker in s, "the shell screen did not come back", pane)


def history(pane, vok):
    start(pane, vok, "H", "HISTORY-MARK")
    pane.wait_for(lambda s: "HISTORY" in s and "Next Parcel" in s, "the history browse")
    pane.type("z")
    pane.wait_for("Enter ZIP Code to be found.", "the ZIP prompt")
    pane.type("18015")
    pane.keys("Enter")
    # The order box and the typed ZIP show already at the prompt, so the
    # wait is for the record itself.
    s = pane.wait_for(lambda s: "ZIP Code Order" in s and "BETHLEHEM" in s, "the parcel found by ZIP")
    check("ZIP Code [18015     ]" in s, "the record shown is not the one of ZIP 18015", pane)
    pane.type("q")
    ended(pane, "HISTORY-MARK")


def customer(pane, vok):
    start(pane, vok, "C", "CUSTOMER-MARK")
    pane.wait_for(lambda s: "CUSTOMERS" in s and "Options" in s, "the customer menu")
    pane.type("a")
    pane.wait_for("This must be UNIQUE", "the customer ID prompt")
    for value in ["TMUXTEST", "", "TMUX TEST CUSTOMER", "", "9 TERMINAL WAY", "", "SPRINGFIELD",
                  "il", "62701", "", "", "", ""]:
        if value:
            pane.type(value)
        pane.keys("Enter")
    pane.wait_for(lambda s: "Options" in s and "Select by pressing" in s, "the menu after the add")
    pane.type("f")
    # The added customer is still on the screen: the wait is for the Find menu.
    pane.wait_for("Find by pressing", "the customer browse")
    pane.type("c")
    pane.wait_for("Enter Customer ID to be found.", "the ID prompt")
    pane.type("TMUXTEST")
    pane.keys("Enter")
    s = pane.wait_for(lambda s: "TMUX TEST CUSTOMER" in s, "the customer found again")
    check("9 TERMINAL WAY" in s and "IL" in s, "the customer's fields are not shown", pane)
    pane.type("q")
    pane.wait_for("Select by pressing", "the menu after the browse")
    pane.type("q")
    ended(pane, "CUSTOMER-MARK")


def today(pane, vok):
    desk = pane.workdir
    vokdb = os.path.join(os.path.dirname(vok), "vokdb")
    printer = os.path.join(desk, "printer.out")
    pane.run("echo TODAY-MARK")
    pane.wait_for(lambda s: s.count("TODAY-MARK") >= 2, "the marker")
    pane.run("VOK_PRINTER=%s %s T; echo EXIT=$?" % (shquote(printer), shquote(vok)))
    menu(pane)
    pane.type("a")
    enter_parcel(pane, "TMUX1", "TMUX PARCEL")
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
    # The weight its label shows changed: the label is offered again.
    os.remove(printer)
    field(pane, "Reprint Labels?")
    menu(pane)
    label = open(printer, encoding="latin-1").read() if os.path.exists(printer) else ""
    check("WEIGHT   7 LBS" in label, "the label was not printed again", pane)
    pane.type("q")
    ended(pane, "TODAY-MARK")

    row = parcel_row(vokdb, os.path.join(desk, "DATA", "VOK.DBF"), "TMUX1")
    check(row is not None, "the parcel is not in the today table")
    # UPS zone 3: 7 pounds are 3.35 + 6 x 0.24.
    check(row["WEIGHT"] == "7" and row["T_CHARGES"] == "4.79",
          "the changed parcel was not rated again: %s %s" % (row["WEIGHT"], row["T_CHARGES"]))


def run(args):
    vok = os.path.join(args.bin, "vok")
    if not shutil.which("tmux") or not os.access(vok, os.X_OK) or not os.path.isdir(args.demo):
        print("skipped: tmux, vok or the demo installation missing")
        return SKIP
    scenario = {"history": history, "customer": customer, "today": today}[args.scenario]
    return run_in_pane("vok-" + args.scenario, desk_copy(args.demo, "vok-tmux-"),
                       lambda pane: scenario(pane, vok))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("scenario", choices=["history", "customer", "today"])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--demo", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
