#!/usr/bin/env python3
"""Compiles several module sources to wasm32 objects in one compiler process.

Starting clang costs more than compiling a typical game source (the shared LLVM libraries are
relocated and paged in at every start), and the driver starts a separate compiler process for each
input when given several. So this runs clang's compiler (`clang -cc1`, the command line the driver
would use, asked once with -### and cached) on all the batch's sources at once. The compiler writes
each object next to its input, so each source is reached through a symbolic link in a scratch
folder beside the objects; the links' paths are mapped back to the sources' in diagnostics, in the
depfile and in __FILE__. The objects are the same bytes the driver makes one by one.

An object whose bytes did not change keeps its time stamp (the build restats its outputs), so the
modules that link only the batch's other sources are not relinked.

  wasm_cc.py --depfile <file> --cache <file> --compiler <clang> [flags...] -- <source> <object>...
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


class Fail(Exception):
    pass


def write_atomic(path, data):
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def driver_key(compiler, flags):
    real = os.path.realpath(shutil.which(compiler) or compiler)
    st = os.stat(real)
    return [real, st.st_size, st.st_mtime_ns, os.getcwd(), compiler] + flags


def cc1_template(compiler, flags, cache, scratch):
    """The compiler's command line for these flags, without its input, output, depfile and main
    file name."""
    key = driver_key(compiler, flags)
    try:
        with open(cache, encoding="utf-8") as f:
            stored = json.load(f)
        if stored.get("key") == key:
            return stored["cc1"]
    except (OSError, ValueError):
        pass
    probe = os.path.join(scratch, "probe.cpp")
    open(probe, "w").close()
    r = subprocess.run([compiler] + flags + ["-MD", "-MF", probe + ".d", "-c", probe, "-o", probe + ".o", "-###"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Fail(f"{compiler} -### failed: {r.stderr.strip()}")
    jobs = [l for l in r.stderr.splitlines() if l.startswith(" \"")]
    if len(jobs) != 1:
        raise Fail(f"{compiler} would run {len(jobs)} jobs for one source (expected one compile)")
    args = shlex.split(jobs[0])
    if len(args) < 4 or args[1] != "-cc1" or args[-1] != probe or args[-3:-1] != ["-x", "c++"]:
        raise Fail(f"unexpected compiler command: {jobs[0][:200]}")
    cc1 = []
    skip = False
    for a in args[:-3]:
        if skip:
            skip = False
            continue
        if a in ("-main-file-name", "-dependency-file", "-MT", "-o"):
            skip = True
            continue
        cc1.append(a)
    os.makedirs(os.path.dirname(os.path.abspath(cache)), exist_ok=True)
    write_atomic(cache, json.dumps({"key": key, "cc1": cc1}).encode())
    return cc1


def file_macro_path(src, flags):
    """What __FILE__ says for src under the flags' -fmacro-prefix-map entries, as the compiler
    itself would remap it: the first entry, in descending order of the prefixes, that src starts
    with (so the longest matching prefix), replaced once."""
    path = os.path.abspath(src)
    maps = [f[len("-fmacro-prefix-map="):] for f in flags if f.startswith("-fmacro-prefix-map=")]
    for old, _, new in sorted((m.partition("=") for m in maps), reverse=True):
        if path.startswith(old):
            return new + path[len(old):]
    return path


def compile_batch(compiler, flags, pairs, depfile, cache):
    objs_dir = os.path.dirname(os.path.abspath(pairs[0][1]))
    os.makedirs(objs_dir, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=".wasm_cc-", dir=objs_dir)
    try:
        cc1 = cc1_template(compiler, flags, cache, scratch)
        links = []
        for n, (src, _) in enumerate(pairs):
            link = os.path.join(scratch, f"{n}-{os.path.basename(src)}")
            os.symlink(os.path.abspath(src), link)
            links.append(link)
        deps = os.path.join(scratch, "deps.d")
        command = cc1 + ["-dependency-file", deps]
        # The depfile names the batch's first object alone, the one its name comes from: when a
        # source joins or leaves a folder its batches change, and a depfile that named the other
        # objects of an earlier batch would stop ninja ("depfile mentions ... as an output, but
        # no such output was declared").
        command += ["-MT", pairs[0][1]]
        # Each link's map gives the path the source's own would give, after the flags' maps.
        command += [f"-fmacro-prefix-map={link}={file_macro_path(src, flags)}" for link, (src, _) in zip(links, pairs)]
        command += ["-x", "c++"] + links
        r = subprocess.run(command, capture_output=True, text=True)

        def to_sources(text):
            for link, (src, _) in zip(links, pairs):
                text = text.replace(link, os.path.abspath(src))
            return text

        sys.stdout.write(to_sources(r.stdout))
        sys.stderr.write(to_sources(r.stderr))
        if r.returncode != 0:
            return 1
        for link, (_, obj) in zip(links, pairs):
            made = os.path.splitext(link)[0] + ".o"
            with open(made, "rb") as f:
                data = f.read()
            try:
                with open(obj, "rb") as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            os.makedirs(os.path.dirname(os.path.abspath(obj)), exist_ok=True)
            os.replace(made, obj)
        with open(deps, encoding="utf-8") as f:
            write_atomic(depfile, to_sources(f.read()).encode())
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main(argv):
    try:
        opts, rest = {}, argv
        while rest and rest[0] in ("--depfile", "--cache"):
            opts[rest[0]] = rest[1]
            rest = rest[2:]
        if len(opts) != 2 or not rest or rest[0] != "--compiler" or "--" not in rest:
            raise Fail(__doc__.strip().splitlines()[-1].strip())
        cut = rest.index("--")
        compiler, flags, files = rest[1], rest[2:cut], rest[cut + 1:]
        if not files or len(files) % 2:
            raise Fail("sources and objects come in pairs")
        pairs = list(zip(files[0::2], files[1::2]))
        return compile_batch(compiler, flags, pairs, opts["--depfile"], opts["--cache"])
    except (Fail, OSError) as e:
        print(f"wasm_cc: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
