#!/usr/bin/env python3
"""Checks the include rules of core/ and app/ and prints every break of them.

- An include is the file the compiler takes for it: a quoted one is looked for in the including
  file's own folder first, then (quoted or angled) under the include paths of core/ and app/,
  which is the project's root alone. One found nowhere in the tree is a header from outside it.
- The folders of core/ include each other one way only: no loop of any length (db includes
  viewer, viewer query, query db is as much a loop as two folders that include each other).
- So do the folders of app/, each on its own (app/ itself, app/controller/ and the folders
  inside it), and the QML folders of app/ui/ use each other's components one way only: every
  use of a component's name counts, as an object, a type, a value or an argument.
- Those folders stand on the ladders of the README's "Layers": each includes (uses) folders on
  the floors under its own only, one of them on the floor just under it, and app/ includes of
  the core the folders the README says it stands on, no more and no fewer.
- No file of core/ includes a file of app/: the core knows nothing of the window.
- core/ and app/ include no file of the tree outside the two (tools/, bench/, tests/): a
  generator's or a benchmark's header is no floor of either ladder, and a loop through one would
  go unseen.
- core/db/ includes nothing of the worker process or of its caller side (the protocol's neutral
  codec is allowed: the stored blobs are encoded by it).
- Outside core/platform/ the core includes, of the headers from outside the tree, only those
  named below: the C++ and C standard libraries, the compiler's vector intrinsics and the
  libraries the project builds on. Any other (an operating system header such as <unistd.h> or
  <mntent.h>, a library not yet named here) belongs in core/platform/ or in this list.
- No file of core/ includes a Qt header: the core is the part without Qt.

Every C and C++ source and header is read, whatever its suffix (.h, .hpp, .inc, ...), and so is
any file of the tree an include takes. An include is seen as the compiler sees it: across a
backslash at a line's end, with comments between its words, and spelt with the "%:" digraph.

Exit status 0 when the rules hold, 1 otherwise.
"""
import argparse
import pathlib
import posixpath
import re
import sys

# A directive after the lines are spliced: "#" or "%:", then "include", with blanks or block
# comments between the words.
_GAP = r'(?:[ \t]|/\*.*?\*/)*'
INCLUDE = re.compile(rf'^{_GAP}(?:#|%:){_GAP}include{_GAP}([<"])([^>"\n]+)[>"]', re.M)
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp", ".tpp", ".c", ".cc",
                   ".cpp", ".cxx"}
# The include paths of the core's and the app's targets (their target_include_directories),
# relative to the project's root.
INCLUDE_PATHS = ("",)
# Comments and string literals of a QML file: a name in them uses no component, but a Loader's
# source that names a file of the window ("../dialogs/NoticeDialog.qml") does.
QML_FILE_URL = re.compile(r'["\']([\w./:]*/)?(\w+)\.qml["\']')
QML_NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# The headers from outside the tree that the core may include outside core/platform/. The rule
# names what is allowed, so a header nobody thought of is refused rather than let through.
CXX_HEADERS = set('''
    algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map memory memory_resource mutex new numbers numeric
    optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span sstream stack stdexcept stop_token streambuf string string_view
    syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
    unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef
    cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    '''.split())
# The C library's own headers, but <signal.h> (and <csignal>): here they bring the system's
# signals, which are the platform's.
C_HEADERS = {f"{name}.h" for name in '''
    assert ctype errno fenv float inttypes limits locale math setjmp stdarg stdbool stddef stdint
    stdio stdlib string time uchar wchar wctype
    '''.split()}
# The libraries of the project's stack, by header or by folder.
LIBRARY_HEADERS = {"sqlite3.h", "archive.h", "archive_entry.h", "oniguruma.h", "openjpeg.h",
                   "zip.h"}
LIBRARY_FOLDERS = ("mupdf/", "nlohmann/", "spdlog/", "fmt/", "unicode/", "tbb/", "oneapi/tbb/",
                   "openssl/", "curl/", "re2/")
INTRINSICS = re.compile(r'^([a-z0-9]*intrin|arm_neon)\.h$')
QT_HEADER = re.compile(r'^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$')
WORKER_FOLDERS = {"core/worker", "core/worker_pool"}

# The ladders of the README's "Layers": the words that open each one's paragraph, and the folder
# each of its names stands for.
LADDERS = (
    ("core", "The core, from the ground:", lambda name: f"core/{name}"),
    ("app", "Inside `app/`:",
     lambda name: "app" if name == "app/" else "app/" + name.rstrip("/")),
    ("QML", "The QML:", lambda name: "app/ui/" + name.rstrip("/")),
)
APP_ON_CORE = "`app/` stands on"


def allowed_outside_platform(name):
    """Whether the core may include the header `name` (from outside the tree) beyond
    core/platform/."""
    return (name in CXX_HEADERS or name in C_HEADERS or name in LIBRARY_HEADERS
            or name.startswith(LIBRARY_FOLDERS) or bool(INTRINSICS.match(name)))


def core_node(path):
    """The folder of core/ (or the file at its top, as core/error.h) that a path lies in."""
    parts = pathlib.PurePosixPath(path).parts
    return "/".join(parts[:2]) if len(parts) >= 2 and parts[0] == "core" else None


def folder(path):
    return pathlib.PurePosixPath(path).parent.as_posix()


def read_source(path):
    """The text of a source as the preprocessor reads its directives: lines that end in a
    backslash joined to the next."""
    return re.sub(r'\\\r?\n', "", path.read_text(encoding="utf-8", errors="replace"))


def sources(root, top, suffixes=SOURCE_SUFFIXES):
    """(path relative to root, text) of every file under root/top with one of the suffixes."""
    for source in sorted((root / top).rglob("*")):
        if source.suffix in suffixes and source.is_file():
            yield source.relative_to(root).as_posix(), read_source(source)


def resolve(root, rel, kind, name):
    """The file of the tree (relative to root) that `#include <name>` or `"name"` in `rel` takes,
    or None for a header from outside the tree."""
    bases = ([folder(rel)] if kind == '"' else []) + list(INCLUDE_PATHS)
    for base in bases:
        found = posixpath.normpath(posixpath.join(base, name))
        if found != ".." and not found.startswith("../") and (root / found).is_file():
            return found
    return None


def includes(root, top):
    """(including file, kind, name, the file of the tree it takes or None) of the sources under
    top and of every file under top that one of them includes, whatever its name."""
    pending = list(sources(root, top))
    seen = {rel for rel, _ in pending}
    while pending:
        rel, text = pending.pop(0)
        for kind, name in INCLUDE.findall(text):
            found = resolve(root, rel, kind, name)
            yield rel, kind, name, found
            if found and found.startswith(top + "/") and found not in seen:
                seen.add(found)
                pending.append((found, read_source(root / found)))


def check(root):
    core_problems, core_edges = check_core(root)
    app_edges, app_core, app_outside = app_include_edges(root)
    qml_edges = qml_use_edges(root)
    problems = core_problems + app_outside
    problems += loop_problems(core_edges, "include each other")
    problems += loop_problems(app_edges, "include each other")
    problems += loop_problems(qml_edges, "use each other's components")
    readme = root / "README.md"
    if readme.is_file():
        problems += layer_problems(readme.read_text(encoding="utf-8"), {
            "core": (core_nodes(root), core_edges),
            "app": (app_nodes(root), app_edges),
            "QML": (qml_nodes(root), qml_edges),
        }, app_core)
    return problems


def check_core(root):
    """The problems of the core's own rules, and {(folder, included folder): first file}."""
    problems = []
    edges = {}
    for rel, kind, name, found in includes(root, "core"):
        own = core_node(rel)
        if found is None:
            if QT_HEADER.match(name):
                problems.append(f"{rel}: Qt header <{name}> in the core")
            elif own != "core/platform" and not allowed_outside_platform(name):
                problems.append(f"{rel}: system header <{name}> outside core/platform/")
        elif found.startswith("app/"):
            problems.append(f"{rel}: the core includes the app's {found}")
        elif not found.startswith("core/"):
            problems.append(f"{rel}: the core includes {found}, which is outside core/ and app/")
        elif (other := core_node(found)) and other != own:
            edges.setdefault((own, other), rel)
            if own == "core/db" and other in WORKER_FOLDERS:
                problems.append(f"{rel}: the index includes the worker's {found}")
    return problems, edges


def app_include_edges(root):
    """{(folder, included folder): first file} among the folders of app/, {folder of the core:
    first file of app/ that includes it}, and the includes of files outside core/ and app/."""
    edges = {}
    on_core = {}
    outside = []
    for rel, _kind, _name, found in includes(root, "app"):
        if found is None:
            continue
        if found.startswith("app/"):
            if folder(found) != folder(rel):
                edges.setdefault((folder(rel), folder(found)), rel)
        elif found.startswith("core/"):
            on_core.setdefault(core_node(found), rel)
        else:
            outside.append(f"{rel}: the app includes {found}, which is outside core/ and app/")
    return edges, on_core, outside


def qml_components(root):
    """{component name: its folder} of the window's QML files under app/ui/*/."""
    owner = {}
    for path in sorted((root / "app" / "ui").glob("*/*.qml")):
        owner.setdefault(path.stem, path.parent.relative_to(root).as_posix())
    return owner


def qml_use_edges(root):
    """{(folder, folder of a component it uses): first file that uses it} among app/ui/*/.

    Every component of the window is one file of one module and is used by its bare name (an
    object, a singleton, an attached object, a property's type, a value handed on), or by its
    file, as a Loader's source.
    """
    owner = qml_components(root)
    if not owner:
        return {}
    names = "|".join(sorted(map(re.escape, owner), key=len, reverse=True))
    use = re.compile(rf'(?<![\w.])({names})\b')
    edges = {}
    for path in sorted((root / "app" / "ui").glob("*/*.qml")):
        rel = path.relative_to(root).as_posix()
        own = folder(rel)
        text = path.read_text(encoding="utf-8", errors="replace")
        used = [found.group(2) for found in QML_FILE_URL.finditer(text) if found.group(2) in owner]
        used += use.findall(QML_NOT_CODE.sub(" ", text))
        for name in used:
            if owner[name] != own:
                edges.setdefault((own, owner[name]), rel)
    return edges


def core_nodes(root):
    return {core_node(rel) for rel, _ in sources(root, "core")}


def app_nodes(root):
    return {folder(rel) for rel, _ in sources(root, "app")}


def qml_nodes(root):
    return set(qml_components(root).values())


def readme_ladders(readme):
    """{ladder: [floor: [folder]]} and the core folders app/ stands on, as the README's
    "Layers" writes them; None where a ladder is missing. A note in brackets names nothing."""
    section = re.search(r'^## Layers\n(.*?)(?=^## |\Z)', readme, re.S | re.M)
    paragraphs = [" ".join(p.split()) for p in re.split(r'\n\s*\n', section.group(1))] \
        if section else []
    ladders = {}
    on_core = None
    for paragraph in paragraphs:
        for ladder, lead, path_of in LADDERS:
            if paragraph.startswith(lead):
                body = re.sub(r'\([^()]*\)', " ", paragraph[len(lead):])
                ladders[ladder] = [[path_of(name) for name in re.findall(r'`([^`]+)`', floor)]
                                   for floor in body.split("→")]
        if paragraph.startswith(APP_ON_CORE):
            body = re.sub(r'\([^()]*\)', " ", paragraph[len(APP_ON_CORE):])
            on_core = {f"core/{name}" for name in re.findall(r'`([^`]+)`', body)}
    return ladders, on_core


def layer_problems(readme, trees, app_core):
    """The breaks of the README's ladders by the tree: `trees` holds {ladder: (folders, edges)},
    `app_core` {folder of the core: first file of app/ that includes it}."""
    ladders, on_core = readme_ladders(readme)
    problems = []
    for ladder, lead, _ in LADDERS:
        if ladder not in ladders:
            problems.append(f'README.md: the "Layers" have no {ladder} ladder ("{lead} ...")')
            continue
        problems += ladder_problems(ladder, ladders[ladder], *trees[ladder])
    if on_core is None:
        problems.append(f'README.md: the "Layers" do not say what app/ stands on '
                        f'("{APP_ON_CORE} ...")')
    else:
        for other in sorted(app_core.keys() - on_core):
            problems.append(f"{app_core[other]}: app/ includes {other}, which the README does "
                            f"not say it stands on")
        for other in sorted(on_core - app_core.keys()):
            problems.append(f"README.md: app/ is said to stand on {other}, which it does not "
                            f"include")
    return problems


def ladder_problems(ladder, floors, nodes, edges):
    """A folder on a floor (the ground is floor 1) stands only on folders of the floors under it,
    and on one of the floor just under it: otherwise it belongs lower down."""
    problems = []
    floor_of = {}
    for number, members in enumerate(floors, start=1):
        for member in members:
            if member in floor_of:
                problems.append(f"README.md: {member} stands twice on the {ladder} ladder")
            floor_of.setdefault(member, number)
    for member in sorted(nodes - floor_of.keys()):
        problems.append(f"README.md: the {ladder} ladder lacks {member}")
    for member in sorted(floor_of.keys() - nodes):
        problems.append(f"README.md: the {ladder} ladder names {member}, which is not in the tree")
    stands_on = {}
    for (a, b), where in sorted(edges.items()):
        if a not in floor_of or b not in floor_of:
            continue
        stands_on.setdefault(a, set()).add(floor_of[b])
        if floor_of[b] >= floor_of[a]:
            problems.append(f"{where}: {a} (floor {floor_of[a]} of the {ladder} ladder) stands on "
                            f"{b} (floor {floor_of[b]}), which is not under it")
    for member, number in sorted(floor_of.items()):
        under = {f for f in stands_on.get(member, set()) if f < number}
        if member in nodes and number > 1 and number - 1 not in under:
            lowest = max(under, default=0) + 1
            problems.append(f"README.md: {member} stands on floor {number} of the {ladder} "
                            f"ladder, but on nothing of floor {number - 1}: its floor is {lowest}")
    return problems


def loop_problems(edges, verb):
    """One line for each group of folders that reach each other through `edges`."""
    problems = []
    for group, loop in folder_loops(edges):
        members = ", ".join(sorted(group))
        steps = " -> ".join(loop + loop[:1])
        wheres = ", ".join(edges[(a, b)] for a, b in zip(loop, loop[1:] + loop[:1]))
        problems.append(f"{members} {verb} in a loop, as {steps} ({wheres})")
    return problems


def folder_loops(edges):
    """(group, loop) for each group of folders that reach each other through their includes.

    A group (a strongly connected component of the include graph) is reported once, with the
    shortest loop through its first folder, so that a tangle of many folders reads as one line
    rather than as every loop it holds.
    """
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    for node in sorted(graph):
        if node not in index:
            visit(node)

    loops = []
    for group in groups:
        start = min(group)
        # Breadth first inside the group: the shortest way from the start back to it.
        came_from = {start: None}
        queue = [start]
        found = None
        while queue and found is None:
            node = queue.pop(0)
            for nxt in sorted(graph[node] & group):
                if nxt == start:
                    found = node
                    break
                if nxt not in came_from:
                    came_from[nxt] = node
                    queue.append(nxt)
        loop = []
        while found is not None:
            loop.append(found)
            found = came_from[found]
        loops.append((group, loop[::-1]))
    return sorted(loops, key=lambda found: found[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the source tree (default: this checkout)")
    problems = check(parser.parse_args().root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
