#!/usr/bin/env python3
"""Counts the game module's includes that run from a lower room into a higher one.

The rooms of game/ are ordered in layers (docs/architecture.md, "The game module's layers"); an
include of game/<room>/... from a file of a lower layer is an upward include. The test kit
(game/testkit) is test code and is left out. Prints the count by room and, with --list, every
upward include as file:line -> header. Exits 1 when --max N is given and the count exceeds N.

usage: tools/layers/upward_includes.py [REPO] [--list] [--max N]
"""
import os
import re
import sys

# Bottom to top. A room's layer is its index; rooms of one layer may include each other.
LAYERS = [
    ("core", ["core", "platform", "libc"]),
    ("instances and loading", ["instances", "loading"]),
    ("world and physics", ["world", "physics", "graphics", "text2d", "sound", "particles", "render",
                           "animation"]),
    ("agents and the character", ["agents", "character", "objects", "camera", "script", "cutscenes",
                                  "vehicles"]),
    ("the flow and the front end", ["flow", "frontend", "hud", "title"]),
]
LAYER_OF = {room: i for i, (_, rooms) in enumerate(LAYERS) for room in rooms}
INCLUDE = re.compile(r'^\s*#\s*include\s+"game/([a-z0-9_]+)/([^"]+)"')


def room_of(path):
    parts = path.split(os.sep)
    return parts[1] if len(parts) > 2 and parts[0] == "game" else None


def upward_includes(repo):
    found = []
    for root, dirs, files in os.walk(os.path.join(repo, "game")):
        dirs[:] = sorted(d for d in dirs if d != "testkit")
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".inc")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, repo)
            room = room_of(rel)
            if room not in LAYER_OF:
                continue
            with open(full, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) in LAYER_OF and LAYER_OF[m.group(1)] > LAYER_OF[room]:
                        found.append((room, rel, n, "game/%s/%s" % (m.group(1), m.group(2))))
    return found


def main(argv):
    args = [a for a in argv[1:]]
    limit = None
    if "--max" in args:
        i = args.index("--max")
        limit = int(args[i + 1])
        del args[i:i + 2]
    show = "--list" in args
    args = [a for a in args if a != "--list"]
    repo = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..")
    found = upward_includes(repo)
    by_room = {}
    for room, *_ in found:
        by_room[room] = by_room.get(room, 0) + 1
    for layer, rooms in LAYERS:
        for room in rooms:
            if by_room.get(room):
                print("%-10s %4d  (%s)" % (room, by_room[room], layer))
    print("upward includes: %d" % len(found))
    if show:
        for room, rel, n, header in found:
            print("%s:%d -> %s" % (rel, n, header))
    if limit is not None and len(found) > limit:
        print("more upward includes than %d" % limit, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
