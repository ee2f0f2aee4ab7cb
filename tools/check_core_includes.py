#!/usr/bin/env python3
"""Checks the include rules of core/ and prints every break of them.

- No two folders of core/ include each other.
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
    for (a, b), where in sorted(edges.items()):
        if a < b and (b, a) in edges:
            problems.append(
                f"core/{a} and core/{b} include each other ({where}, {edges[(b, a)]})")
    return problems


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
