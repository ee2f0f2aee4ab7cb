#!/usr/bin/env python3
"""The include check of core/ run on small made trees: loops of folders of any length are refused."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"


def run_check(files):
    """Writes {path: included paths} as a tree of one-line sources and runs the check over it."""
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            source = pathlib.Path(root, path)
            source.parent.mkdir(parents=True, exist_ok=True)
            source.write_text("".join(f'#include "{name}"\n' for name in includes))
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout


class FolderLoops(unittest.TestCase):
    def test_loop_of_three_folders_is_refused_and_named(self):
        status, out = run_check({
            "core/a/one.h": ["core/b/two.h"],
            "core/b/two.h": ["core/c/three.h"],
            "core/c/three.cpp": ["core/a/one.h"],
        })
        self.assertEqual(status, 1)
        self.assertIn("core/a -> core/b -> core/c -> core/a", out)
        # Each step names the file that makes it.
        for where in ("core/a/one.h", "core/b/two.h", "core/c/three.cpp"):
            self.assertIn(where, out)

    def test_two_folders_that_include_each_other_are_refused(self):
        status, out = run_check({
            "core/a/one.h": ["core/b/two.h"],
            "core/b/two.cpp": ["core/a/one.h"],
        })
        self.assertEqual(status, 1)
        self.assertIn("core/a -> core/b -> core/a", out)

    def test_one_way_includes_pass_and_a_tangle_is_one_line(self):
        self.assertEqual(run_check({
            "core/a/one.h": ["core/b/two.h", "core/c/three.h"],
            "core/b/two.h": ["core/c/three.h"],
            "core/c/three.h": [],
        }), (0, ""))
        # Two loops through one folder make one group of folders to untangle.
        status, out = run_check({
            "core/a/one.h": ["core/b/two.h", "core/d/four.h"],
            "core/b/two.h": ["core/c/three.h"],
            "core/c/three.h": ["core/a/one.h"],
            "core/d/four.h": ["core/a/one.h"],
        })
        self.assertEqual(status, 1)
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertIn("core/a, core/b, core/c, core/d", out)
        self.assertIn("core/a -> core/d -> core/a", out)  # the shortest loop of them


if __name__ == "__main__":
    unittest.main()
