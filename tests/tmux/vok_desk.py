"""Helpers for the real-terminal tests that drive vok on a copy of the demo
installation: the copy itself, the Options menu, a form's fields answered
one by one, a parcel entered, and a stored parcel read back through vokdb."""

import csv
import os
import shutil
import subprocess
import tempfile


def desk_copy(demo, prefix):
    """A fresh temporary folder holding a copy of the demo installation."""
    desk = tempfile.mkdtemp(prefix=prefix)
    shutil.copytree(demo, desk, dirs_exist_ok=True)
    return desk


def menu(pane):
    pane.wait_for(lambda s: "Options" in s and "Select by pressing" in s, "the Options menu")


def field(pane, prompt, text="", key="Enter"):
    """Waits for a field's help line, then types its answer."""
    pane.wait_for(prompt, "the prompt " + repr(prompt))
    if text:
        pane.type(text)
    pane.keys(key)


def enter_parcel(pane, invoice, name):
    """Types a parcel into the entry form, from its invoice to the jump into
    the services screen: 5 pounds (in the scale's box) for 9 TERMINAL WAY,
    ROCHESTER NY 14623."""
    field(pane, "This must be UNIQUE", invoice)
    field(pane, "Optional department number")
    field(pane, "Optional Customer ID number")
    field(pane, "Name to be shipped to.", name)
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


def parcel_row(vokdb, table, invoice):
    """The fields of the parcel with the invoice, from vokdb dump --csv."""
    out = subprocess.run([vokdb, "dump", table, "--csv"], stdout=subprocess.PIPE, text=True).stdout
    for row in csv.DictReader(out.splitlines()):
        if row.get("INVOICE", "").strip() == invoice:
            return {k: (v or "").strip() for k, v in row.items()}
    return None
