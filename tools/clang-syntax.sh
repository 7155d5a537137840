#!/usr/bin/env bash
# Compiles, syntax only, with clang++-14 every source of the given top folders that the build's
# compile_commands.json lists: the fuzz build (`make fuzz`) is a clang build, so GCC-only forms in
# its code would otherwise go unseen until someone runs it.
# usage: tools/clang-syntax.sh BUILD_DIR FOLDER...   (folders relative to the source root)
set -euo pipefail
build_dir=$1
shift
command -v clang++-14 >/dev/null || { echo "clang++-14 is not installed (tools/setup.sh installs it)"; exit 1; }
python3 - "$build_dir/compile_commands.json" "$@" <<'PY' | xargs -0 -P "$(nproc)" -n 1 bash -c
import json, shlex, sys
root = None
entries = json.load(open(sys.argv[1]))
folders = sys.argv[2:]
for e in entries:
    args = shlex.split(e["command"])
    if args[0].endswith("ccache"):
        args = args[1:]
    source = e["file"]
    src_root = e["directory"].rsplit("/", 1)[0] + "/"
    rel = source[len(src_root):] if source.startswith(src_root) else source
    if not any(rel.startswith(f.rstrip("/") + "/") for f in folders):
        continue
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD"):
            continue
        out.append(a)
    compiler = "clang-14" if source.endswith(".c") else "clang++-14"
    line = " ".join(shlex.quote(x) for x in [compiler, *out, "-fsyntax-only", "-Wno-unknown-warning-option", source])
    sys.stdout.write("cd " + shlex.quote(e["directory"]) + " && " + line + " || { echo 'clang cannot compile " + rel + "'; exit 255; }\0")
PY
echo "clang++-14: every source compiles"
