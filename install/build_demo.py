#!/usr/bin/env python3
"""Builds the demo installation from the text sources in this folder.

Every table is made by `vokdb create` from its field list (tables/*.fields),
filled by `vokdb load` from CSV (hand-written in tables/, or written by
gen_tables.py into the work folder) and indexed by `vokdb index`.  The
ZIP-to-carrier table comes from VOKZC.TBL through `vokzc`.  The result is
put together in a staging folder that replaces the old installation in one
step, so nothing of an earlier build survives.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tables  # noqa: E402

HELP_FILES = ["TODAY.HLP", "HISTORY.HLP", "CUSTOMER.HLP", "ZONE.HLP"]
CARRIER_CODES = ["UPS", "RPS", "CAN"]
# The five history indexes and the one of the today table.
HISTORY_INDEXES = [("VOKHID.NDX", "CUSTID", 12), ("VOKHNME.NDX", "NAME", 30),
                   ("VOKHZIP.NDX", "ZIP", 10), ("VOKHINV.NDX", "INVOICE", 13),
                   ("VOKHDTE.NDX", "MANIF_DATE", 8)]


class Build:
    def __init__(self, args):
        self.src = args.source
        self.vokdb = args.vokdb
        self.vokzc = args.vokzc
        self.work = args.work
        self.stage = args.out + ".new"

    def run(self, *cmd, cwd=None):
        res = subprocess.run(list(cmd), cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        if res.returncode != 0:
            sys.exit(f"demo: {' '.join(cmd)} failed:\n{res.stdout}{res.stderr}")

    def fields(self, name):
        """The field list of tables/NAME.fields in vokdb's one-line form."""
        out = []
        for line in open(os.path.join(self.src, "tables", name + ".fields")):
            line = line.strip()
            if line and not line.startswith("#"):
                out.append(line)
        return ",".join(out)

    def table(self, path, fields, csv=None, indexes=()):
        dbf = os.path.join(self.stage, path)
        self.run(self.vokdb, "create", dbf, self.fields(fields))
        if csv:
            self.run(self.vokdb, "load", dbf, csv)
        folder = os.path.dirname(dbf)
        for ndx, expr, length in indexes:
            self.run(self.vokdb, "index", os.path.join(folder, ndx), dbf, expr,
                     "--length", str(length))

    def generated(self, name, fields_name, rows):
        header = [line.split(":")[0] for line in self.fields(fields_name).split(",")]
        if rows and "*" in rows[0]:
            header = ["*"] + header
        path = os.path.join(self.work, name + ".csv")
        gen_tables.write_csv(path, header, rows)
        return path

    def tables(self):
        t = os.path.join(self.src, "tables")
        self.table("VOKSYS.DBF", "VOKSYS", os.path.join(t, "VOKSYS.csv"))
        self.table("VOKSTR.DBF", "VOKSTR")
        self.table("VOKCSTR.DBF", "VOKCSTR")
        self.table("VOKCAR.DBF", "VOKCAR", os.path.join(t, "VOKCAR.csv"),
                   [("VOKCAR.NDX", "SHIPPED", 3)])
        for code in CARRIER_CODES:
            self.table(code + "ZZ.DBF", "ZZ",
                       self.generated(code + "ZZ", "ZZ", gen_tables.zip_zone_rows(code)),
                       [(code + "ZZ.NDX", "ZIP_PREFIX", 3)])
            self.table(code + "ZONE.DBF", "ZONE",
                       self.generated(code + "ZONE", "ZONE", gen_tables.zone_rows(code)),
                       [(code + "ZONE.NDX", "ZONE", 4)])
            self.table(code + "ZP.DBF", "ZP",
                       self.generated(code + "ZP", "ZP", gen_tables.price_rows(code)),
                       [(code + "ZP.NDX", "ZONE+WEIGHT", 7)])
            mcm = os.path.join(t, code + "MCM.csv")
            if os.path.exists(mcm):
                self.table(code + "MCM.DBF", "MCM", mcm)
        os.makedirs(os.path.join(self.stage, "DATA"))
        self.table(os.path.join("DATA", "VOKC.DBF"), "VOKCSTR", os.path.join(t, "VOKC.csv"),
                   [("VOKC.NDX", "CUSTID", 12)])
        self.table(os.path.join("DATA", "VOKTRK.DBF"), "VOKTRK", os.path.join(t, "VOKTRK.csv"))
        history, today = gen_tables.parcels(self.src)
        self.table(os.path.join("DATA", "VOKH.DBF"), "VOKSTR",
                   self.generated("VOKH", "VOKSTR", history), HISTORY_INDEXES)
        self.table(os.path.join("DATA", "VOK.DBF"), "VOKSTR",
                   self.generated("VOK", "VOKSTR", today), [("VOK.NDX", "INVOICE", 13)])

    def colour_file(self):
        data = bytearray()
        for line in open(os.path.join(self.src, "VOK.MUF.hex")):
            line = line.split("#")[0]
            data += bytes(int(b, 16) for b in line.split())
        with open(os.path.join(self.stage, "VOK.MUF"), "wb") as f:
            f.write(data)

    def build(self, out):
        shutil.rmtree(self.stage, ignore_errors=True)
        os.makedirs(self.stage)
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)
            os.makedirs(self.work)
        self.colour_file()
        for name in HELP_FILES:
            shutil.copyfile(os.path.join(self.src, "help", name), os.path.join(self.stage, name))
        shutil.copyfile(os.path.join(self.src, "VOKZC.TBL"), os.path.join(self.stage, "VOKZC.TBL"))
        if self.vokdb:
            self.tables()
        else:
            print("demo: vokdb is not built yet; the tables are left out")
        if self.vokzc:
            self.run(self.vokzc, cwd=self.stage)
        else:
            print("demo: vokzc is not built yet; VOKZC.DBF and VOKZC.NDX are left out")
        shutil.rmtree(out, ignore_errors=True)
        os.rename(self.stage, out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", required=True, help="folder for the generated CSV files")
    ap.add_argument("--vokdb")
    ap.add_argument("--vokzc")
    args = ap.parse_args()
    Build(args).build(args.out)


if __name__ == "__main__":
    main()
