#!/usr/bin/env python3
"""The demo desk that `make run` lays out keeps what was entered there.

Runs install/demo_desk.py as the Makefile does, on a scratch copy of the
installation image, around a parcel stored in the desk's today table.

    demo_desk_test.py --image DIR --bin DIR --script install/demo_desk.py
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class DemoDesk(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vok-desk-")
        self.image = os.path.join(self.dir, "image")
        shutil.copytree(ARGS.image, self.image, symlinks=True)
        self.desk = os.path.join(self.dir, "demo")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def desk_step(self, command):
        res = subprocess.run([sys.executable, ARGS.script, command, self.image, self.desk],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(res.returncode, 0, res.stderr)
        return res.stdout

    def vokdb(self, *args):
        res = subprocess.run([os.path.join(ARGS.bin, "vokdb"), *args],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(res.returncode, 0, res.stderr)
        return res.stdout

    def store_parcel(self):
        """Appends a parcel with an invoice of its own to the today table."""
        csv = os.path.join(self.dir, "parcel.csv")
        with open(csv, "w") as f:
            f.write("INVOICE,NAME,ZIP,SHIPPED\n2701030000999,KEPT ACROSS RUNS,60601,UPS\n")
        self.vokdb("load", os.path.join(self.desk, "DATA", "VOK.DBF"), csv)

    def today(self):
        return self.vokdb("dump", os.path.join(self.desk, "DATA", "VOK.DBF"), "--csv")

    def test_start_keeps_the_parcel_and_reset_replaces_it(self):
        self.assertIn("new demo installation", self.desk_step("start"))
        self.store_parcel()
        before = {name: digest(os.path.join(self.desk, "DATA", name))
                  for name in os.listdir(os.path.join(self.desk, "DATA"))}
        for _ in range(2):
            self.assertEqual(self.desk_step("start"), "")
        self.assertIn("KEPT ACROSS RUNS", self.today())
        after = {name: digest(os.path.join(self.desk, "DATA", name))
                 for name in os.listdir(os.path.join(self.desk, "DATA"))}
        self.assertEqual(before, after)

        out = self.desk_step("reset")
        self.assertIn("whatever was entered there is gone", out)
        self.assertNotIn("KEPT ACROSS RUNS", self.today())
        self.assertFalse(os.path.exists(self.desk + ".old"))
        self.assertFalse(os.path.exists(self.desk + ".new"))

    def test_start_refreshes_programs_and_adds_only_missing_installation_files(self):
        self.desk_step("start")
        scale = os.path.join(self.desk, "SCALE.EXE")
        with open(scale, "wb") as f:
            f.write(b"an older stand-in")
        os.chmod(scale, 0o755)
        os.remove(os.path.join(self.desk, "STANDARD.UPS"))
        os.remove(os.path.join(self.desk, "DATA", "VOKH.DBF"))
        accounts = [n for n in os.listdir(os.path.join(self.image, "DATA"))
                    if n.upper() == "VOKTRK.DBF"]
        for name in accounts:
            os.remove(os.path.join(self.desk, "DATA", name))
        settings = os.path.join(self.desk, "VOKSYS.DBF")
        with open(settings, "r+b") as f:
            f.seek(-2, os.SEEK_END)
            f.write(b"Z")
        edited = digest(settings)

        out = self.desk_step("start")
        self.assertIn("added from this build: ", out)
        self.assertIn("STANDARD.UPS", out)
        self.assertEqual(digest(scale), digest(os.path.join(self.image, "SCALE.EXE")))
        # The data folder's tables are vok's to make from the templates, and
        # the settings are the desk's own.
        self.assertFalse(os.path.exists(os.path.join(self.desk, "DATA", "VOKH.DBF")))
        # A table the installation brings beside them, such as the tracking
        # accounts, is added when missing.
        for name in accounts:
            self.assertTrue(os.path.exists(os.path.join(self.desk, "DATA", name)))
        self.assertEqual(digest(settings), edited)

    def test_a_changed_template_layout_is_named_and_the_data_kept(self):
        self.desk_step("start")
        self.store_parcel()
        kept = digest(os.path.join(self.desk, "DATA", "VOK.DBF"))
        template = os.path.join(self.image, "VOKSTR.DBF")
        os.remove(template)
        self.vokdb("create", template, "INVOICE:C:13,NAME:C:30,NEWFIELD:C:4")

        out = self.desk_step("start").strip()
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertIn("VOKSTR.DBF", out)
        self.assertIn(os.path.join("DATA", "VOK.DBF"), out)
        self.assertIn("your data is kept", out)
        self.assertEqual(digest(os.path.join(self.desk, "DATA", "VOK.DBF")), kept)
        self.assertIn("KEPT ACROSS RUNS", self.today())

    def test_an_interrupted_reset_brings_the_old_desk_back(self):
        self.desk_step("start")
        self.store_parcel()
        # A reset killed between its two renames leaves only DESK.old.
        os.rename(self.desk, self.desk + ".old")
        self.desk_step("start")
        self.assertIn("KEPT ACROSS RUNS", self.today())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--image", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--script", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
