#!/usr/bin/env python3
"""The include check run on small made trees: loops of folders of any length are refused, among the
folders of core/, among those of app/ and among the QML folders of app/ui/."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"


def run_check(files):
    """Writes {path: included paths, or a QML file's text} as a tree and runs the check over it."""
    with tempfile.TemporaryDirectory() as root:
        for path, content in files.items():
            source = pathlib.Path(root, path)
            source.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                source.write_text(content)
            else:
                source.write_text("".join(f'#include "{name}"\n' for name in content))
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


class AppFolderLoops(unittest.TestCase):
    def test_a_nested_folder_and_the_folder_around_it_are_two_folders(self):
        status, out = run_check({
            "app/controller/search.cpp": ["app/controller/viewer/viewer.h"],
            "app/controller/viewer/viewer.h": ["app/controller/context.h"],
            "app/controller/context.h": [],
        })
        self.assertEqual(status, 1)
        self.assertIn("app/controller -> app/controller/viewer -> app/controller", out)
        self.assertIn("app/controller/search.cpp, app/controller/viewer/viewer.h", out)

    def test_a_loop_through_the_top_folder_is_refused_and_one_way_passes(self):
        status, out = run_check({
            "app/gui_session.cpp": ["app/controller/context.h"],
            "app/controller/context.h": ["app/controller/qt/state.h"],
            "app/controller/qt/state.h": ["app/clipboard.h"],
            "app/clipboard.h": [],
        })
        self.assertEqual(status, 1)
        self.assertIn("app -> app/controller -> app/controller/qt -> app", out)
        self.assertEqual(run_check({
            "app/gui_session.cpp": ["app/controller/context.h", "app/controller/qt/state.h"],
            "app/controller/context.h": ["app/controller/qt/state.h", "core/a/one.h"],
            "app/controller/qt/state.h": [],
            "core/a/one.h": [],
        }), (0, ""))


class QmlFolderLoops(unittest.TestCase):
    # A frame that places a feature, and a feature that reads state: one way while the state has
    # a folder of its own, a loop while it sits in the frame's folder.
    FEATURE = """import VornPdf
Item {
    // ShellState in a comment, and "MainFrame" in a string, use nothing.
    property string label: "MainFrame"
    width: ShellState.width
}
"""

    def test_the_frame_and_its_state_in_one_folder_make_a_loop_with_the_feature(self):
        status, out = run_check({
            "app/ui/shell/MainFrame.qml": "Item {\n    Feature { }\n}\n",
            "app/ui/shell/ShellState.qml": "QtObject { property int width: 0 }\n",
            "app/ui/feature/Feature.qml": self.FEATURE,
        })
        self.assertEqual(status, 1)
        self.assertIn("app/ui/feature -> app/ui/shell -> app/ui/feature", out)
        self.assertIn("use each other's components", out)
        self.assertIn("app/ui/feature/Feature.qml, app/ui/shell/MainFrame.qml", out)

    def test_state_of_its_own_folder_passes_and_names_in_text_use_nothing(self):
        self.assertEqual(run_check({
            "app/ui/shell/MainFrame.qml": "Item {\n    Feature { }\n}\n",
            "app/ui/state/ShellState.qml": "QtObject { property int width: 0 }\n",
            "app/ui/feature/Feature.qml": self.FEATURE,
        }), (0, ""))

    def test_a_loader_source_and_a_property_type_are_uses(self):
        status, out = run_check({
            "app/ui/shell/MainFrame.qml": 'Loader { source: "../feature/Feature.qml" }\n',
            "app/ui/feature/Feature.qml": "Item { property MainFrame frame }\n",
        })
        self.assertEqual(status, 1)
        self.assertIn("app/ui/feature -> app/ui/shell -> app/ui/feature", out)


if __name__ == "__main__":
    unittest.main()
