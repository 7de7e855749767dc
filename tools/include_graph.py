#!/usr/bin/env python3
"""The include graph of src/: prints it folder by folder and fails (exit 1) on an include
cycle or on an include that runs against the layers, which are, from the bottom:

    checker, core, platform, ui, play, screens, then the loop at the top of src/.

Usage: include_graph.py [SRC_DIR] [--files]
"""

import os
import re
import sys

LAYERS = ["checker", "core", "platform", "ui", "play", "screens", "."]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    # A platform's own folder (platform/desktop/) is part of the platform layer.
    folder = os.path.dirname(path)
    return folder.split(os.sep)[0] if folder else "."


def read_graph(src):
    graph = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".hpp", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            with open(os.path.join(src, path), encoding="utf-8") as f:
                text = f.read()
            graph[path] = sorted(i for i in INCLUDE.findall(text)
                                 if os.path.exists(os.path.join(src, i)))
    return graph


def find_cycle(graph):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for target in graph.get(node, []):
            if state.get(target) == "open":
                return trail + [node, target]
            if target not in state:
                found = visit(target, trail + [node])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    graph = read_graph(src)
    faults = []
    folders = {}
    for path, targets in graph.items():
        for target in targets:
            here, there = layer_of(path), layer_of(target)
            if here != there:
                folders.setdefault(here, set()).add(there)
            if LAYERS.index(there) > LAYERS.index(here):
                faults.append(f"{path} includes {target}: against the layers")
    for here in LAYERS:
        below = sorted(folders.get(here, set()), key=LAYERS.index)
        print(f"{here:>8} -> {', '.join(below) if below else '(nothing)'}")
    if "--files" in sys.argv:
        for path in sorted(graph):
            print(f"  {path}: {', '.join(graph[path])}")
    cycle = find_cycle(graph)
    if cycle:
        faults.append("include cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
