#!/usr/bin/env python3
"""Draws the folder graph of a program's quoted includes and fails on a loop.

A folder is a room only if its arrows run one way. This reads every
`#include "..."` line of a program's C and C++ files, draws one arrow from the
including file's folder to the included file's folder (with how many include lines
make it), and exits 1 when two folders reach each other, directly or through
others, naming the include lines that close each loop.

    tools/include_graph.py launcher            # prints the arrows
    tools/include_graph.py launcher --dot      # the same graph in DOT
    tools/include_graph.py print picker vision # several programs at once

Paths are taken relative to the repository root (where `#include "launcher/app/x.hpp"`
resolves); an include without a folder resolves next to the including file.
Includes of other programs or of `common/` are drawn as arrows to that name and
can never close a loop inside the program.
"""

import argparse
import re
import sys
from collections import defaultdict
from pathlib import Path

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: Path, program: Path) -> str:
    """The room of a file: its folder inside the program ('.' for the program's root)."""
    relative = path.parent.relative_to(program)
    return relative.as_posix() if relative.parts else "."


def include_edges(program: Path, root: Path):
    """Yields (from_folder, to_folder, 'file:line: include') for every quoted include."""
    for path in sorted(program.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        source = folder_of(path, program)
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            target = (path.parent / included) if "/" not in included else (root / included)
            where = f"{path.relative_to(root).as_posix()}:{number}: {included}"
            try:
                destination = folder_of(target, program)
            except ValueError:
                # Outside this program: common/, another program, or a system header.
                destination = Path(included).parts[0] if "/" in included else None
                if destination is None:
                    continue
                destination = "<" + destination + ">"
            if destination != source:
                yield source, destination, where


def loops(graph):
    """The strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for successor in graph.get(node, ()):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", help="program folders, e.g. launcher")
    parser.add_argument("--root", default=Path(__file__).resolve().parent.parent, type=Path,
                        help="the repository root the include paths start from")
    parser.add_argument("--dot", action="store_true", help="print the graph in DOT")
    args = parser.parse_args(argv)

    failed = False
    for name in args.programs:
        program = (args.root / name).resolve()
        if not program.is_dir():
            print(f"include_graph: {program} is not a folder; name a program such as launcher",
                  file=sys.stderr)
            return 2
        counts = defaultdict(int)
        witnesses = defaultdict(list)
        for source, destination, where in include_edges(program, args.root.resolve()):
            counts[(source, destination)] += 1
            witnesses[(source, destination)].append(where)
        if not counts:
            print(f"include_graph: no quoted includes under {program}", file=sys.stderr)
            return 2
        graph = defaultdict(set)
        for source, destination in counts:
            graph[source].add(destination)

        if args.dot:
            print(f'digraph "{name}" {{')
            for (source, destination), count in sorted(counts.items()):
                print(f'  "{source}" -> "{destination}" [label="{count}"];')
            print("}")
        else:
            print(f"{name}: folder arrows (include lines)")
            for (source, destination), count in sorted(counts.items()):
                print(f"  {source} -> {destination} ({count})")

        for component in loops(graph):
            failed = True
            members = set(component)
            print(f"{name}: these folders include each other: {', '.join(component)}",
                  file=sys.stderr)
            for (source, destination), lines in sorted(witnesses.items()):
                if source in members and destination in members:
                    for line in lines:
                        print(f"    {source} -> {destination}  {line}", file=sys.stderr)
    if failed:
        print("include_graph: move the shared names down into the lowest folder that needs "
              "them, so that the arrows run one way", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
