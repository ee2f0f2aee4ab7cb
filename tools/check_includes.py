#!/usr/bin/env python3
"""Checks the include rules of core/ and app/ and prints every break of them.

- The folders of core/ include each other one way only: no loop of any length (db includes
  viewer, viewer query, query db is as much a loop as two folders that include each other).
- So do the folders of app/, each on its own (app/ itself, app/controller/ and the folders
  inside it), and the QML folders of app/ui/ use each other's components one way only.
- core/db/ includes nothing of the worker process or of its caller side (the protocol's neutral
  codec is allowed: the stored blobs are encoded by it).
- Operating system headers are included only under core/platform/.
- No file of core/ includes a Qt header: the core is the part without Qt.

Exit status 0 when the rules hold, 1 otherwise.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Comments and string literals of a QML file: a name in them uses no component, but a Loader's
# source that names a file of the window ("../dialogs/NoticeDialog.qml") does.
QML_FILE_URL = re.compile(r'["\']([\w./:]*/)?(\w+)\.qml["\']')
QML_NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
OS_HEADER = re.compile(
    r'^(unistd|fcntl|poll|dlfcn|dirent|pthread|signal|spawn|pwd|grp|termios|syslog|'
    r'sys/.*|linux/.*|netinet/.*|arpa/.*|net/.*)\.h$')
QT_HEADER = re.compile(r'^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$')
WORKER_FOLDERS = {"worker", "worker_pool"}


def folder_of(path):
    parts = pathlib.PurePosixPath(path).parts
    return parts[1] if len(parts) > 2 else None


def sources(root, top, suffixes):
    """(path relative to root, text) of every file under root/top with one of the suffixes."""
    for source in sorted((root / top).rglob("*")):
        if source.suffix in suffixes and source.is_file():
            yield (source.relative_to(root).as_posix(),
                   source.read_text(encoding="utf-8", errors="replace"))


def check(root):
    problems = check_core(root)
    problems += loop_problems(app_include_edges(root), "include each other")
    problems += loop_problems(qml_use_edges(root), "use each other's components")
    return problems


def check_core(root):
    problems = []
    edges = {}
    for rel, text in sources(root, "core", {".h", ".cpp"}):
        own = folder_of(rel)
        for kind, name in INCLUDE.findall(text):
            if kind == '"' and name.startswith("core/"):
                other = folder_of(name)
                if own and other and other != own:
                    edges.setdefault((f"core/{own}", f"core/{other}"), rel)
                    if own == "db" and other in WORKER_FOLDERS:
                        problems.append(f"{rel}: the index includes the worker's {name}")
            elif kind == "<" and OS_HEADER.match(name):
                if own != "platform":
                    problems.append(f"{rel}: system header <{name}> outside core/platform/")
            elif kind == "<" and QT_HEADER.match(name):
                problems.append(f"{rel}: Qt header <{name}> in the core")
    return problems + loop_problems(edges, "include each other")


def app_include_edges(root):
    """{(folder, included folder): first file that includes it} among the folders of app/."""
    edges = {}
    for rel, text in sources(root, "app", {".h", ".cpp"}):
        own = pathlib.PurePosixPath(rel).parent.as_posix()
        for kind, name in INCLUDE.findall(text):
            if kind == '"' and name.startswith("app/"):
                other = pathlib.PurePosixPath(name).parent.as_posix()
                if other != own:
                    edges.setdefault((own, other), rel)
    return edges


def qml_use_edges(root):
    """{(folder, folder of a component it uses): first file that uses it} among app/ui/*/.

    Every component of the window is one file of one module and is used by its bare name: as
    an object (`Name {`), a singleton or an attached object (`Name.`), or a property's type; or
    by its file, as a Loader's source.
    """
    ui = root / "app" / "ui"
    files = sorted(ui.glob("*/*.qml"))
    owner = {}
    for path in files:
        owner.setdefault(path.stem, path.parent.relative_to(root).as_posix())
    if not owner:
        return {}
    names = "|".join(sorted(map(re.escape, owner), key=len, reverse=True))
    use = re.compile(rf'(?<![\w.])({names})\b(?=\s*[{{.])'
                     rf'|\b(?:property|as)\s+(?:list<)?({names})\b')
    edges = {}
    for path in files:
        rel = path.relative_to(root).as_posix()
        own = path.parent.relative_to(root).as_posix()
        text = path.read_text(encoding="utf-8", errors="replace")
        used = [found.group(2) for found in QML_FILE_URL.finditer(text) if found.group(2) in owner]
        code = QML_NOT_CODE.sub(" ", text)
        used += [found.group(1) or found.group(2) for found in use.finditer(code)]
        for name in used:
            other = owner[name]
            if other != own:
                edges.setdefault((own, other), rel)
    return edges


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
