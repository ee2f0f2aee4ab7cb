#!/usr/bin/env python3
"""Checks the include rules of core/ and prints every break of them.

- The folders of core/ include each other one way only: no loop of any length (db includes
  viewer, viewer query, query db is as much a loop as two folders that include each other).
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
OS_HEADER = re.compile(
    r'^(unistd|fcntl|poll|dlfcn|dirent|pthread|signal|spawn|pwd|grp|termios|syslog|'
    r'sys/.*|linux/.*|netinet/.*|arpa/.*|net/.*)\.h$')
QT_HEADER = re.compile(r'^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$')
WORKER_FOLDERS = {"worker", "worker_pool"}


def folder_of(path):
    parts = pathlib.PurePosixPath(path).parts
    return parts[1] if len(parts) > 2 else None


def check(root):
    problems = []
    edges = {}
    core = root / "core"
    for source in sorted(core.rglob("*")):
        if source.suffix not in {".h", ".cpp"}:
            continue
        rel = source.relative_to(root).as_posix()
        own = folder_of(rel)
        text = source.read_text(encoding="utf-8", errors="replace")
        for kind, name in INCLUDE.findall(text):
            if kind == '"' and name.startswith("core/"):
                other = folder_of(name)
                if own and other and other != own:
                    edges.setdefault((own, other), rel)
                    if own == "db" and other in WORKER_FOLDERS:
                        problems.append(f"{rel}: the index includes the worker's {name}")
            elif kind == "<" and OS_HEADER.match(name):
                if own != "platform":
                    problems.append(f"{rel}: system header <{name}> outside core/platform/")
            elif kind == "<" and QT_HEADER.match(name):
                problems.append(f"{rel}: Qt header <{name}> in the core")
    for group, loop in folder_loops(edges):
        members = ", ".join(f"core/{folder}" for folder in sorted(group))
        steps = " -> ".join(f"core/{folder}" for folder in loop + loop[:1])
        wheres = ", ".join(edges[(a, b)] for a, b in zip(loop, loop[1:] + loop[:1]))
        problems.append(f"{members} include each other in a loop, as {steps} ({wheres})")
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
