#!/usr/bin/env python3
"""The include check run on small made trees: loops of folders of any length are refused, among the
folders of core/, among those of app/ and among the QML folders of app/ui/, whichever way an
include names its file and whatever the including file's name; the core may not include the app,
nor either of them the rest of the tree; the core's headers from outside the tree are those it
may use; and the folders stand on the README's ladders."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"


def run_check(files):
    """Writes {path: included paths, or a file's text} as a tree and runs the check over it. An
    included path from the root that the tree lacks is written empty, as the compiler needs it."""
    with tempfile.TemporaryDirectory() as root:
        needed = set()
        for path, content in files.items():
            source = pathlib.Path(root, path)
            source.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                source.write_text(content)
            else:
                source.write_text("".join(f'#include "{name}"\n' for name in content))
                needed.update(name for name in content if name.startswith(("core/", "app/")))
        for name in needed - files.keys():
            pathlib.Path(root, name).parent.mkdir(parents=True, exist_ok=True)
            pathlib.Path(root, name).touch()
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


class IncludesAsTheCompilerFindsThem(unittest.TestCase):
    """A quoted include is looked for beside the file first, then under the project's root; an
    angled one under the root only."""

    def test_a_relative_include_that_closes_a_loop_is_refused(self):
        status, out = run_check({
            "core/a/one.h": ["core/b/two.h"],
            "core/b/two.cpp": ["../a/one.h"],
        })
        self.assertEqual(status, 1)
        self.assertIn("core/a -> core/b -> core/a (core/a/one.h, core/b/two.cpp)", out)

    def test_an_include_from_the_files_own_folder_that_closes_a_loop_is_refused(self):
        status, out = run_check({
            "app/controller/search.cpp": ["viewer/viewer.h"],
            "app/controller/viewer/viewer.h": ["app/controller/context.h"],
            "app/controller/context.h": [],
        })
        self.assertEqual(status, 1)
        self.assertIn("app/controller -> app/controller/viewer -> app/controller", out)

    def test_an_angled_include_that_closes_a_loop_is_refused(self):
        status, out = run_check({
            "core/a/one.h": ["core/b/two.h"],
            "core/b/two.cpp": "#include <vector>\n#include <core/a/one.h>\n",
        })
        self.assertEqual(status, 1)
        self.assertIn("core/a -> core/b -> core/a", out)

    def test_a_name_beside_the_file_is_taken_before_the_same_name_under_the_root(self):
        # "core/b/two.h" in core/a/ is core/a/core/b/two.h, which the tree has: no include of
        # core/b/, which includes core/a/.
        self.assertEqual(run_check({
            "core/a/one.cpp": ["core/b/two.h"],
            "core/a/core/b/two.h": [],
            "core/b/two.h": ["core/a/one.h"],
            "core/a/one.h": [],
        }), (0, ""))


class CoreIncludesNoApp(unittest.TestCase):
    def test_the_core_including_an_app_header_is_refused_whichever_way_it_names_it(self):
        for include in ('#include "app/controller/context.h"\n',
                        '#include "../../app/controller/context.h"\n',
                        '#include <app/controller/context.h>\n'):
            status, out = run_check({
                "core/a/one.cpp": include,
                "app/controller/context.h": [],
            })
            self.assertEqual(status, 1, include)
            self.assertIn("core/a/one.cpp: the core includes the app's app/controller/context.h",
                          out)


class EveryFormOfInclude(unittest.TestCase):
    """Each row closes a loop between core/a and core/b in a form the compiler takes: through a
    header of any suffix, a file of any name that an include takes, or a directive that is spelt
    unlike "#include"."""

    ROWS = (
        # Headers that nothing of the loop includes: read for their suffix alone.
        ("a .hpp header", {"core/a/one.hpp": ["core/b/two.h"],
                           "core/b/two.cpp": ["core/a/one.h"]}),
        ("an .inc header", {"core/a/table.inc": ["core/b/two.h"],
                            "core/b/two.cpp": ["core/a/one.h"]}),
        ("a file of another name that an include takes",
         {"core/a/one.cpp": ["table.def"],
          "core/a/table.def": ["core/b/two.h"],
          "core/b/two.cpp": ["core/a/one.h"]}),
        ("a directive split at a backslash", {"core/a/one.h": "#include \\\n\"core/b/two.h\"\n",
                                              "core/b/two.cpp": ["core/a/one.h"]}),
        ("a directive with comments between its words",
         {"core/a/one.h": '# /* no */ include /* or */ "core/b/two.h"\n',
          "core/b/two.cpp": ["core/a/one.h"]}),
        ("the %: digraph", {"core/a/one.h": '%:include "core/b/two.h"\n',
                            "core/b/two.cpp": ["core/a/one.h"]}),
    )

    def test_each_form_that_closes_a_loop_is_refused(self):
        for form, files in self.ROWS:
            files = dict(files)
            files.setdefault("core/b/two.h", [])
            files.setdefault("core/a/one.h", [])
            status, out = run_check(files)
            self.assertEqual(status, 1, form)
            self.assertIn("core/a -> core/b -> core/a", out, form)


class RulesOfTheCore(unittest.TestCase):
    """One row per rule and form: the made tree, and the one line the check prints for it (or
    nothing, for a tree the rules allow)."""

    ROWS = (
        # The core and the app include nothing of the tree outside the two of them.
        ({"core/a/one.cpp": ["tools/gen/table.h"], "tools/gen/table.h": []},
         "core/a/one.cpp: the core includes tools/gen/table.h, which is outside core/ and app/"),
        ({"core/a/one.cpp": '#include "../../bench/corpus.h"\n', "bench/corpus.h": []},
         "core/a/one.cpp: the core includes bench/corpus.h, which is outside core/ and app/"),
        ({"app/controller/search.cpp": ["bench/corpus.h"], "bench/corpus.h": []},
         "app/controller/search.cpp: the app includes bench/corpus.h, which is outside core/ "
         "and app/"),
        # Headers of the operating system only in core/platform/, whichever they are.
        ({"core/a/one.cpp": "#include <mntent.h>\n"},
         "core/a/one.cpp: system header <mntent.h> outside core/platform/"),
        ({"core/a/one.cpp": "#include <sched.h>\n"},
         "core/a/one.cpp: system header <sched.h> outside core/platform/"),
        ({"core/a/one.cpp": "#include <glob.h>\n"},
         "core/a/one.cpp: system header <glob.h> outside core/platform/"),
        ({"core/a/one.cpp": "#include <execinfo.h>\n"},
         "core/a/one.cpp: system header <execinfo.h> outside core/platform/"),
        ({"core/a/one.cpp": "#include <unistd.h>\n"},
         "core/a/one.cpp: system header <unistd.h> outside core/platform/"),
        ({"core/a/one.cpp": "#include <signal.h>\n"},
         "core/a/one.cpp: system header <signal.h> outside core/platform/"),
        ({"core/platform/mounts.cpp": "#include <mntent.h>\n#include <sched.h>\n"
                                      "#include <glob.h>\n#include <execinfo.h>\n"}, None),
        # What the core may use anywhere: the standard libraries, intrinsics and the stack.
        ({"core/a/one.cpp": "#include <vector>\n#include <cstdio>\n#include <stdint.h>\n"
                            "#include <immintrin.h>\n#include <sqlite3.h>\n"
                            "#include <mupdf/fitz.h>\n#include <unicode/uchar.h>\n"
                            "#include <nlohmann/json.hpp>\n"}, None),
        # No Qt in the core, core/platform/ included.
        ({"core/a/one.h": "#include <QString>\n"}, "core/a/one.h: Qt header <QString> in the core"),
        ({"core/platform/clip.cpp": "#include <QtGui/qclipboard.h>\n"},
         "core/platform/clip.cpp: Qt header <QtGui/qclipboard.h> in the core"),
        # The index includes nothing of the worker, on either side of its pipe.
        ({"core/db/store.cpp": ["core/worker/extract.h"], "core/worker/extract.h": []},
         "core/db/store.cpp: the index includes the worker's core/worker/extract.h"),
        ({"core/db/store.cpp": ["core/worker_pool/pool.h"], "core/worker_pool/pool.h": []},
         "core/db/store.cpp: the index includes the worker's core/worker_pool/pool.h"),
        ({"core/db/store.cpp": ["core/protocol/codec.h"], "core/protocol/codec.h": []}, None),
    )

    def test_each_rule_refuses_its_form_and_lets_the_allowed_pass(self):
        for files, line in self.ROWS:
            status, out = run_check(files)
            self.assertEqual((status, out), (1, line + "\n") if line else (0, ""), files)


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

    def test_a_component_handed_on_as_a_value_is_a_use(self):
        # The frame's state object as a binding's target and as an argument, nothing else.
        for use in ("Connections { target: FrameState }", "Item { Component.onCompleted: "
                    "Helpers.show(FrameState) }"):
            status, out = run_check({
                "app/ui/shell/MainFrame.qml": "Item {\n    Feature { }\n}\n",
                "app/ui/shell/FrameState.qml": "QtObject { property int width: 0 }\n",
                "app/ui/feature/Feature.qml": use + "\n",
                "app/ui/feature/Helpers.qml": "QtObject { function show(o) { } }\n",
            })
            self.assertEqual(status, 1, use)
            self.assertIn("app/ui/feature -> app/ui/shell -> app/ui/feature", out)


# A README whose ladders the made trees below stand on, or break.
LADDERS = """# A tree

## Layers

The core, from the ground: `error.h` `a` → `b` (a note `c` in brackets names nothing) → `c`.

`app/` stands on `c` and `error.h`.

Inside `app/`: `controller/` → `app/` itself.

The QML: `theme/` → `shell/` (the frame).

## Elsewhere

The core, from the ground: `c` → `b` → `a` is no ladder outside the section.
"""
TREE = {
    "README.md": LADDERS,
    "core/error.h": [],
    "core/a/one.h": [],
    "core/b/two.h": ["core/a/one.h"],
    "core/c/three.h": ["core/b/two.h", "core/error.h"],
    "app/controller/context.h": ["core/c/three.h", "core/error.h"],
    "app/gui_session.cpp": ["app/controller/context.h"],
    "app/ui/theme/Theme.qml": "QtObject { }\n",
    "app/ui/shell/Frame.qml": "Item { color: Theme.dark }\n",
}


class Ladders(unittest.TestCase):
    def check_with(self, **changes):
        files = dict(TREE)
        for path, content in changes.items():
            path = path.replace("__", "/").replace("_DOT_", ".")
            if content is None:
                del files[path]
            else:
                files[path] = content
        return run_check(files)

    def test_a_tree_that_stands_on_its_ladders_passes(self):
        self.assertEqual(run_check(TREE), (0, ""))

    def test_an_include_of_the_floor_above_or_of_its_own_is_refused(self):
        status, out = self.check_with(core__error_DOT_h=["core/b/two.h"])
        self.assertEqual(status, 1)
        self.assertEqual(out, "core/error.h: core/error.h (floor 1 of the core ladder) stands on "
                         "core/b (floor 2), which is not under it\n")
        status, out = self.check_with(core__error_DOT_h=["core/a/one.h"])
        self.assertEqual(status, 1)
        self.assertEqual(out, "core/error.h: core/error.h (floor 1 of the core ladder) stands on "
                         "core/a (floor 1), which is not under it\n")

    def test_a_folder_set_higher_than_its_includes_put_it_is_refused(self):
        status, out = self.check_with(core__c__three_DOT_h=["core/a/one.h"])
        self.assertEqual(status, 1)
        self.assertIn("README.md: core/c stands on floor 3 of the core ladder, but on nothing of "
                      "floor 2: its floor is 2", out)
        status, out = self.check_with(app__ui__shell__Frame_DOT_qml="Item { }\n")
        self.assertEqual(status, 1)
        self.assertIn("README.md: app/ui/shell stands on floor 2 of the QML ladder", out)

    def test_a_folder_missing_from_a_ladder_or_named_but_absent_is_refused(self):
        status, out = self.check_with(core__d__four_DOT_h=["core/c/three.h"],
                                      app__controller__qt__state_DOT_h=[])
        self.assertEqual(status, 1)
        self.assertIn("README.md: the core ladder lacks core/d", out)
        self.assertIn("README.md: the app ladder lacks app/controller/qt", out)
        status, out = self.check_with(app__gui_session_DOT_cpp=None)
        self.assertEqual(status, 1)
        self.assertIn("README.md: the app ladder names app, which is not in the tree", out)

    def test_what_app_stands_on_is_all_it_includes_of_the_core(self):
        status, out = self.check_with(app__gui_session_DOT_cpp=["app/controller/context.h",
                                                                "core/a/one.h"])
        self.assertEqual(status, 1)
        self.assertIn("app/gui_session.cpp: app/ includes core/a, which the README does not say "
                      "it stands on", out)
        status, out = self.check_with(app__controller__context_DOT_h=["core/c/three.h"])
        self.assertEqual(status, 1)
        self.assertIn("README.md: app/ is said to stand on core/error.h, which it does not "
                      "include", out)

    def test_a_readme_without_its_ladders_is_refused(self):
        status, out = self.check_with(README_DOT_md="# A tree\n\n## Layers\n\nNone here.\n")
        self.assertEqual(status, 1)
        for ladder in ("core", "app", "QML"):
            self.assertIn(f'README.md: the "Layers" have no {ladder} ladder', out)
        self.assertIn('README.md: the "Layers" do not say what app/ stands on', out)


if __name__ == "__main__":
    unittest.main()
