#!/usr/bin/env bash
# Compiles with clang++-14, to an object (thrown away), every source of the given top folders that
# the build's compile_commands.json lists, with the build's own flags: the fuzz build (`make fuzz`)
# is a clang build, so GCC-only forms in its code would otherwise go unseen until someone runs it.
# A syntax check is not enough: some faults show only when code is generated (an always-inline
# intrinsic in a function built without its instruction set). The objects are made without
# optimisation (-O0 last), which finds those faults as well at two thirds of the time.
# Each source is compiled once, even where several targets compile it. Sources that share their
# flags share one precompiled header of the standard library, made first: parsing those headers
# is much of a compile's time.
# usage: tools/clang-syntax.sh BUILD_DIR FOLDER...   (folders relative to the source root)
set -euo pipefail
build_dir=$1
shift
command -v clang++-14 >/dev/null || { echo "clang++-14 is not installed (tools/setup.sh installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)

python3 - "$build_dir/compile_commands.json" "$work" "$@" <<'PY'
import json, os, shlex, sys
entries = json.load(open(sys.argv[1]))
work = sys.argv[2]
folders = sys.argv[3:]
# The standard headers the host code includes most; a group's header holds all of them.
std = ["algorithm", "array", "atomic", "cerrno", "chrono", "cmath", "condition_variable", "cstddef",
       "cstdint", "cstdio", "cstdlib", "cstring", "deque", "functional", "limits", "map", "memory",
       "mutex", "optional", "string", "string_view", "thread", "unordered_map", "utility", "vector"]
seen = set()
groups = {}
for e in entries:
    source = e["file"]
    if source in seen:
        continue
    src_root = e["directory"].rsplit("/", 1)[0] + "/"
    rel = source[len(src_root):] if source.startswith(src_root) else source
    if not any(rel.startswith(f.rstrip("/") + "/") for f in folders):
        continue
    seen.add(source)
    args = shlex.split(e["command"])
    if args[0].endswith("ccache"):
        args = args[1:]
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a == source:
            continue
        out.append(a)
    is_c = source.endswith(".c")
    key = (e["directory"], is_c, tuple(out))
    groups.setdefault(key, []).append((source, rel))

header = os.path.join(work, "std.hpp")
with open(header, "w") as f:
    f.write("".join("#include <%s>\n" % h for h in std))
with open(os.path.join(work, "pch.cmds"), "wb") as pch_cmds, \
     open(os.path.join(work, "check.cmds"), "wb") as check_cmds:
    for n, ((directory, is_c, flags), sources) in enumerate(groups.items()):
        compiler = "clang-14" if is_c else "clang++-14"
        base = [compiler, *flags, "-O0", "-Wno-unknown-warning-option"]
        cd = "cd " + shlex.quote(directory) + " && "
        include = []
        if not is_c and len(sources) > 1:
            pch = os.path.join(work, "g%d.pch" % n)
            line = " ".join(shlex.quote(x) for x in [*base, "-x", "c++-header", header, "-o", pch])
            # A group whose header does not build is checked without it.
            pch_cmds.write((cd + line + " 2>/dev/null || rm -f " + shlex.quote(pch) + "\0").encode())
            include = ["-include-pch", pch]
        for source, rel in sources:
            compile = ["-c", source, "-o", "/dev/null"]
            line = " ".join(shlex.quote(x) for x in [*base, *compile])
            with_pch = " ".join(shlex.quote(x) for x in [*base, *include, *compile])
            if include:
                line = "if [ -f %s ]; then %s; else %s; fi" % (shlex.quote(include[1]), with_pch, line)
            check_cmds.write((cd + "{ " + line + "; } || { echo 'clang cannot compile " + rel +
                              "'; exit 255; }\0").encode())
PY
xargs -0 -P "$jobs" -n 1 bash -c <"$work/pch.cmds"
xargs -0 -P "$jobs" -n 1 bash -c <"$work/check.cmds"
echo "clang++-14: every source compiles to an object"
