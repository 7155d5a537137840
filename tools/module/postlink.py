#!/usr/bin/env python3
"""Post-link step of the game module pipeline.

Reads the module that wasm-ld wrote, checks its binding to guest memory against the guest map
(game/guest_map.h) and writes the final module:
  - the memory is imported as env.memory with 512 pages, initial = maximum;
  - the function table is exported as __indirect_function_table;
  - the data-stack pointer starts at the guest map's kStackPointerStart;
  - every byte the linker placed (data segments and the zero-initialised data up to its __data_end)
    lies inside the ModuleStatics range and clear of every other guest map entry;
then sets the exported __heap_base and __data_end to the guest map's values and adds the exported
globals qr_retail_image, qr_module_data_start and qr_module_data_end. Any failed check fails the build.
"""
import argparse
import os
import re
import sys

PAGES = 512
SCALARS = {"u8": 1, "s8": 1, "u16": 2, "s16": 2, "u32": 4, "s32": 4, "f32": 4, "u64": 8, "s64": 8,
           "f64": 8}


class Fail(Exception):
    pass


def uleb(data, pos):
    result = shift = 0
    while True:
        b = data[pos]
        pos += 1
        result |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return result, pos


def sleb(data, pos):
    result = shift = 0
    while True:
        b = data[pos]
        pos += 1
        result |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            if b & 0x40:
                result -= 1 << shift
            return result, pos


def enc_uleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def enc_sleb(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if (v == 0 and not b & 0x40) or (v == -1 and b & 0x40):
            out.append(b)
            return bytes(out)
        out.append(b | 0x80)


def name(data, pos):
    n, pos = uleb(data, pos)
    return data[pos:pos + n].decode("utf-8"), pos + n


def enc_name(s):
    b = s.encode("utf-8")
    return enc_uleb(len(b)) + b


def i32_const_expr(value):
    if value >= 1 << 31:
        value -= 1 << 32
    return b"\x41" + enc_sleb(value) + b"\x0b"


def read_guest_map(path):
    text = open(path, encoding="utf-8").read()
    # Parts of the map kept in their own files (game/guest_map_*.h) are read with it: beside a map
    # in its game/ folder, else from this source tree (a map copied elsewhere keeps its parts).
    roots = [os.path.dirname(os.path.dirname(os.path.abspath(path))),
             os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))]
    for part in re.findall(r'^#include "(game/guest_map_\w+\.h)"', text, re.M):
        found = [os.path.join(r, part) for r in roots if os.path.isfile(os.path.join(r, part))]
        if not found:
            raise Fail(f"guest map: {part} not found")
        text += open(found[0], encoding="utf-8").read()
    entries = []
    for m in re.finditer(r"\bRANGE\((\w+),\s*(0x[0-9A-Fa-f]+)u?,\s*(0x[0-9A-Fa-f]+)u?\)", text):
        entries.append((m.group(1), int(m.group(2), 16), int(m.group(3), 16), "range"))
    for m in re.finditer(r"\bVAR\((\w+),\s*(\w+),\s*(0x[0-9A-Fa-f]+)u?\)", text):
        if m.group(2) not in SCALARS:
            raise Fail(f"guest map: {m.group(1)} has unknown type {m.group(2)}")
        a = int(m.group(3), 16)
        entries.append((m.group(1), a, a + SCALARS[m.group(2)], "var"))
    for m in re.finditer(r"\bARRAY\((\w+),\s*(\w+),\s*(0x[0-9A-Fa-f]+)u?,\s*(\w+)u?\)", text):
        a = int(m.group(3), 16)
        entries.append((m.group(1), a, a + SCALARS[m.group(2)] * int(m.group(4), 0), "array"))
    for m in re.finditer(r"\bBLOCK\((\w+),\s*(0x[0-9A-Fa-f]+)u?,\s*(\w+)u?\)", text):
        a = int(m.group(2), 16)
        entries.append((m.group(1), a, a + int(m.group(3), 0), "block"))
    consts = {}
    for key in ("kStackPointerStart", "kHeapBase", "kDataEnd"):
        m = re.search(key + r"\s*=\s*(0x[0-9A-Fa-f]+)u?", text)
        if not m:
            raise Fail(f"guest map: {key} not found in {path}")
        consts[key] = int(m.group(1), 16)
    names = {e[0] for e in entries}
    for needed in ("ModuleStatics", "RetailDataImage"):
        if needed not in names:
            raise Fail(f"guest map: range {needed} not found in {path}")
    return entries, consts


def sections(data):
    if data[:8] != b"\x00asm\x01\x00\x00\x00":
        raise Fail("not a wasm module")
    out = []
    pos = 8
    while pos < len(data):
        sid = data[pos]
        size, p = uleb(data, pos + 1)
        out.append([sid, bytes(data[p:p + size])])
        pos = p + size
    return out


def check_and_rewrite(data, entries, consts):
    secs = sections(data)
    by_id = {}
    for s in secs:
        by_id.setdefault(s[0], s)

    # Imports: the memory, and how many globals are imported (they come first in the index space).
    memory_ok = False
    imported_globals = 0
    if 2 in by_id:
        p = by_id[2][1]
        count, pos = uleb(p, 0)
        for _ in range(count):
            mod, pos = name(p, pos)
            field, pos = name(p, pos)
            kind = p[pos]
            pos += 1
            if kind == 0:
                _, pos = uleb(p, pos)
            elif kind == 1:
                pos += 1
                flags, pos = uleb(p, pos)
                _, pos = uleb(p, pos)
                if flags & 1:
                    _, pos = uleb(p, pos)
            elif kind == 2:
                flags, pos = uleb(p, pos)
                initial, pos = uleb(p, pos)
                maximum = None
                if flags & 1:
                    maximum, pos = uleb(p, pos)
                if (mod, field) != ("env", "memory") or initial != PAGES or maximum != PAGES:
                    raise Fail(f"memory import {mod}.{field} must be env.memory with {PAGES} pages, "
                               f"initial = maximum (got {initial}, {maximum})")
                memory_ok = True
            elif kind == 3:
                pos += 2
                imported_globals += 1
            else:
                raise Fail(f"unknown import kind {kind}")
    if not memory_ok:
        raise Fail("the module does not import its memory (link with --import-memory)")
    if 5 in by_id:
        raise Fail("the module defines its own memory; it must import MainMemory")

    # Globals.
    if 6 not in by_id:
        raise Fail("the module has no globals (no data-stack pointer)")
    p = by_id[6][1]
    count, pos = uleb(p, 0)
    globals_ = []  # [valtype, mutable, init bytes, i32 value or None]
    for _ in range(count):
        valtype, mut = p[pos], p[pos + 1]
        pos += 2
        start = pos
        value = None
        if p[pos] == 0x41:
            value, pos = sleb(p, pos + 1)
            value &= 0xFFFFFFFF
        else:
            while p[pos] != 0x0B:
                pos += 1
        if p[pos] != 0x0B:
            raise Fail("unexpected global initialiser")
        pos += 1
        globals_.append([valtype, mut, p[start:pos], value])

    # Exports.
    if 7 not in by_id:
        raise Fail("the module has no exports")
    p = by_id[7][1]
    count, pos = uleb(p, 0)
    exports = []
    for _ in range(count):
        n, pos = name(p, pos)
        kind = p[pos]
        idx, pos = uleb(p, pos + 1)
        exports.append((n, kind, idx))
    export_names = {e[0]: e for e in exports}
    if export_names.get("__indirect_function_table", (None, None))[1] != 1:
        raise Fail("the function table is not exported (link with --export-table)")
    for needed in ("__data_end", "__heap_base"):
        if export_names.get(needed, (None, None))[1] != 3:
            raise Fail(f"{needed} is not exported (link with --export={needed})")

    def global_of(export):
        return globals_[export_names[export][2] - imported_globals]

    # The data-stack pointer: the first mutable i32 global wasm-ld defines.
    sp = next((g for g in globals_ if g[0] == 0x7F and g[1] == 1), None)
    if sp is None or sp[3] != consts["kStackPointerStart"]:
        got = "none" if sp is None else hex(sp[3])
        raise Fail(f"the data-stack pointer must start at {consts['kStackPointerStart']:#x} "
                   f"(got {got}; link with --stack-first -z stack-size=...)")

    # Linker-placed data.
    data_end = global_of("__data_end")[3]
    seg_starts = []
    seg_ends = []
    if 11 in by_id:
        p = by_id[11][1]
        count, pos = uleb(p, 0)
        for _ in range(count):
            flags, pos = uleb(p, pos)
            if flags == 1:
                raise Fail("passive data segments are not supported (the memory is not shared)")
            if flags == 2:
                _, pos = uleb(p, pos)
            if p[pos] != 0x41:
                raise Fail("data segment offset is not a constant")
            offset, pos = sleb(p, pos + 1)
            offset &= 0xFFFFFFFF
            pos += 1  # end
            size, pos = uleb(p, pos)
            pos += size
            seg_starts.append(offset)
            seg_ends.append(offset + size)
    data_start = min(seg_starts + [consts["kStackPointerStart"]])
    data_stop = max(seg_ends + [data_end])
    statics = next(e for e in entries if e[0] == "ModuleStatics")
    if data_start < statics[1] or data_stop > statics[2]:
        raise Fail(f"linker-placed data [{data_start:#x}, {data_stop:#x}) does not fit ModuleStatics "
                   f"[{statics[1]:#x}, {statics[2]:#x})")
    for e in entries:
        if e[0] == "ModuleStatics":
            continue
        if data_start < e[2] and e[1] < data_stop:
            raise Fail(f"linker-placed data [{data_start:#x}, {data_stop:#x}) overlaps guest map entry "
                       f"{e[0]} [{e[1]:#x}, {e[2]:#x})")

    # Rewrite the exported layout values and add the fixed ones.
    for export, key in (("__data_end", "kDataEnd"), ("__heap_base", "kHeapBase")):
        g = global_of(export)
        g[2] = i32_const_expr(consts[key])
        g[3] = consts[key]
    retail = next(e for e in entries if e[0] == "RetailDataImage")
    added = [("qr_retail_image", retail[1]), ("qr_module_data_start", data_start),
             ("qr_module_data_end", data_stop)]
    for n, _ in added:
        if n in export_names:
            raise Fail(f"{n} is exported by the module code; it is the post-link step's")
    for n, value in added:
        globals_.append([0x7F, 0, i32_const_expr(value), value])
        exports.append((n, 3, imported_globals + len(globals_) - 1))

    gbody = enc_uleb(len(globals_)) + b"".join(bytes([g[0], g[1]]) + g[2] for g in globals_)
    ebody = enc_uleb(len(exports)) + b"".join(enc_name(n) + bytes([k]) + enc_uleb(i)
                                               for n, k, i in exports)
    by_id[6][1] = gbody
    by_id[7][1] = ebody
    out = bytearray(b"\x00asm\x01\x00\x00\x00")
    for sid, body in secs:
        out += bytes([sid]) + enc_uleb(len(body)) + body
    return bytes(out), (data_start, data_stop)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--guest-map", required=True)
    ap.add_argument("--in", dest="src", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    try:
        entries, consts = read_guest_map(args.guest_map)
        data = open(args.src, "rb").read()
        out, _ = check_and_rewrite(data, entries, consts)
    except (Fail, IndexError) as e:
        print(f"postlink: {args.src}: {e}", file=sys.stderr)
        return 1
    # An unchanged module keeps its time stamp, so the steps after it do not run again.
    if os.path.exists(args.out) and open(args.out, "rb").read() == out:
        return 0
    with open(args.out + ".tmp", "wb") as f:
        f.write(out)
    os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
