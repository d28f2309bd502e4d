#!/usr/bin/env python3
"""vok in a real terminal (tmux) on a copy of the demo installation: the
history searched by ZIP code and left again, and a customer added and found
again.  Each run ends with the shell screen back.

    tmux_vok.py history|customer --bin DIR --demo DIR

Exit code 0 = passed, 1 = failed, 77 = skipped (tmux or the programs missing).
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "tmux"))
from tmux_pane import SKIP, Failure, Pane, check, shquote  # noqa: E402


def start(pane, vok, mode, marker):
    pane.run("echo %s" % marker)
    pane.wait_for(lambda s: s.count(marker) >= 2, "the marker")
    pane.run("%s %s; echo EXIT=$?" % (shquote(vok), mode))


def ended(pane, marker):
    s = pane.wait_for(lambda s: any(l.strip() == "EXIT=0" for l in s.split("\n")), "exit code 0")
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
    pane.wait_for("Customer ID", "the customer browse")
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


def run(args):
    vok = os.path.join(args.bin, "vok")
    if not shutil.which("tmux") or not os.access(vok, os.X_OK) or not os.path.isdir(args.demo):
        print("skipped: tmux, vok or the demo installation missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="vok-tmux-")
    desk = os.path.join(work, "desk")
    shutil.copytree(args.demo, desk)
    pane = None
    try:
        pane = Pane("vok-" + args.scenario, desk)
        {"history": history, "customer": customer}[args.scenario](pane, vok)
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
    ap.add_argument("scenario", choices=["history", "customer"])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--demo", required=True)
    sys.exit(run(ap.parse_args()))


if __name__ == "__main__":
    main()
