#!/usr/bin/env python3
"""Post-processing of the C that wasm2c wrote for a game module.

  - Indirect calls: the fast path is one bound check and one type comparison against the function
    table as constant data (the table never changes after instantiation); everything else goes to
    a per-type slow path that compares the types' identities and, when they differ, reaches
    the mismatch hook (where the adapted call of the element by its own type belongs) instead of
    wasm2c's plain trap.
  - Every module function takes its caller's call context (qr_caller: the instance's address with
    the call depth in its low bits, module_abi.h) in place of the instance, and addresses the
    memory at the constant QR_GUEST_BASE; imports and host-side callers meet the depth in
    wasm_rt_call_stack_depth.
  - The module runtime's ABI header is included (it refuses a configuration without explicit bounds
    checks or without the call-depth limit).
  - A module descriptor (qr_game_module) is appended: instance size, instantiation, the table, the
    entry, static constructors, the test-kit exports, every u32 global with its offset and the
    class-table installer.
  - With --parts N, the module's functions are spread over N further C files (each with only the
    declarations it uses) by a stable hash of the object each came from (--map, the link map) or of
    their names, so that a change to one game function recompiles one part; files whose text did
    not change keep their time stamps.
  - Each function body's rewritten text is kept beside the output (<out>_bodies.json, by the
    body's text and this script's), so the next run rewrites only the bodies that changed.

Imports are never faked here: a test module's imports are answered by the module test kit
(tests/game/kit), which calls the product's host functions, so an import without a host function
is a link error in tests as in the program.
"""
import argparse
import hashlib
import json
import os
import re
import struct
import sys
import zlib

C_TYPES = {"WASM_RT_I32": "u32", "WASM_RT_I64": "u64", "WASM_RT_F32": "f32", "WASM_RT_F64": "f64"}

NEW_CALL_INDIRECT = r"""/* Indirect calls (post-processed). The module's one function table is filled at instantiation by
 * its own element segments and never changed after (post-processing refuses a module that could),
 * so its contents are known here: qr_table_types holds each element's module type + 1 (0: no
 * function) and qr_table_funcs its function, as constant data in two arrays, so that both are
 * indexed by the element's number scaled in the instruction. The fast path is a bound check
 * against the constant size and one comparison with the call site's constant type; the per-type
 * slow path qr_indirect_slow_<ft> handles bad indices and differing types over the instance's
 * table, which it finds from the context, so the caller keeps no table address. Every element is
 * a function of this module (none an import), so its instance is the caller's and it takes the
 * caller's context. */
#define CALL_INDIRECT(table, t, ft, x, inst, ...)                                  \
  (LIKELY((x) < QR_TABLE_SIZE && qr_table_types[x] == (ft) + 1u)                   \
       ? ((t)qr_table_funcs[x])(qr_ctx, ##__VA_ARGS__)                             \
       : qr_indirect_slow_##ft(x, qr_ctx, ##__VA_ARGS__))
"""

TABLE_ALLOC = re.compile(r"^  wasm_rt_allocate_funcref_table\(&instance->(\w+), (\d+), (\d+)\);$", re.M)
TABLE_INIT = re.compile(r"^  funcref_table_init\(&instance->(\w+), (\w+), (\d+), (\d+)u?, (\d+), (\d+), "
                        r"instance, func_types\);$", re.M)
SEGMENT_ENTRY = re.compile(r"^  \{(\d+), \(wasm_rt_function_ptr_t\)&(w2c_\w+), (\d+)\},$")


def constant_table(c):
    """The function table as instantiation leaves it, as constant data (qr_table_types and
    qr_table_funcs): its one table's name and size and, per element, its module type and function. Refuses a module whose table could
    differ from that at run time (several tables, a growable one, element segments applied or
    elements changed by code)."""
    allocs = TABLE_ALLOC.findall(c)
    if len(allocs) != 1:
        raise Fail(f"{len(allocs)} function tables (the constant table needs exactly one)")
    name, initial, maximum = allocs[0]
    if initial != maximum:
        raise Fail("the function table can grow (the constant table needs a fixed size)")
    size = int(initial)
    inits = TABLE_INIT.findall(c)
    # Code may name the table only to call through it (table.get, .set, .grow, .fill, .copy and
    # .init would each name it otherwise).
    call = re.compile(r"CALL_INDIRECT\(instance->" + name + r", |instance->" + name +
                      r"\.data\[w2c_i\d+\]\.module_instance")
    for fm in FUNC_DEF.finditer(c):
        end = c.index("\n}\n", fm.end())
        if name in call.sub("", c[fm.end():end]):
            raise Fail(f"{fm.group(1)} uses the function table other than to call through it "
                       "(the constant table needs one that never changes)")
    elems = {}
    for table, segment, seg_size, dest, src, n in inits:
        if table != name:
            raise Fail(f"element segment {segment} fills another table")
        m = re.search(r"^static const wasm_elem_segment_expr_t " + segment + r"\[\] = \{\n((?:.*\n)*?)\};$",
                      c, re.M)
        if not m:
            raise Fail(f"element segment {segment} not found (unexpected wasm2c output)")
        entries = []
        for line in m.group(1).rstrip("\n").split("\n"):
            e = SEGMENT_ENTRY.match(line)
            if not e or e.group(3) != "0":
                raise Fail(f"unreadable element of {segment}: {line.strip()}")
            entries.append((int(e.group(1)), e.group(2)))
        dest, src, n = int(dest), int(src), int(n)
        if len(entries) != int(seg_size) or src + n > len(entries) or dest + n > size:
            raise Fail(f"element segment {segment} does not fit its table")
        for i in range(n):
            elems[dest + i] = entries[src + i]
    body = ["const uint32_t qr_table_types[QR_TABLE_SIZE] = {"]
    body += [f"  [{i}] = {t + 1}u," for i, (t, f) in sorted(elems.items())]
    body += ["};", "const wasm_rt_function_ptr_t qr_table_funcs[QR_TABLE_SIZE] = {"]
    body += [f"  [{i}] = (wasm_rt_function_ptr_t)&{f}," for i, (t, f) in sorted(elems.items())]
    body.append("};")
    return name, size, "\n".join(body) + "\n"


# Exports the host looks up by name: (C return type, parameter types after the instance).
KNOWN_EXPORTS = {
    "entry": ("void", []),
    "__wasm_call_ctors": ("void", []),
    "qrtest_count": ("u32", []),
    "qrtest_record": ("u32", ["u32"]),
    "qrtest_run": ("void", ["u32"]),
    "qr_install_class_tables": ("void", []),
}


class Fail(Exception):
    pass


def write_atomic(path, text):
    # An unchanged file keeps its time stamp, so its host compile does not run again.
    if os.path.exists(path) and open(path, encoding="utf-8").read() == text:
        return
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def parse_decl(decl):
    m = re.match(r"\s*(?:extern\s+)?([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*$", decl)
    if not m:
        return None
    params = [p.strip() for p in m.group(3).split(",") if p.strip()]
    return m.group(1).strip(), m.group(2), params


def func_types(c):
    types = {}
    for m in re.finditer(r"func_types\[(\d+)\] = wasm_rt_register_func_type\((\d+), (\d+)((?:, \w+)*)\);", c):
        n, params, results = int(m.group(1)), int(m.group(2)), int(m.group(3))
        kinds = [k.strip() for k in m.group(4).split(",") if k.strip()]
        types[n] = ([C_TYPES.get(k) for k in kinds[:params]], [C_TYPES.get(k) for k in kinds[params:]])
    return types


INT_KINDS = ("u32", "u64")
FLOAT_KINDS = ("f32", "f64")


def adaptable(params):
    """True when the EABI registers can carry the parameters: at most 8 integers and 8 floats."""
    return (sum(p in INT_KINDS for p in params) <= 8 and sum(p in FLOAT_KINDS for p in params) <= 8)


def register_moves(params):
    """(C expression per parameter as taken from the register arrays, C statements that store
    parameters a0.. into the arrays), by the two-counter rule."""
    takes, stores = [], []
    ni = nf = 0
    for i, t in enumerate(params):
        if t == "u32":
            takes.append(f"(u32)ints[{ni}]")
            stores.append(f"ints[{ni}] = (u64)(s64)(s32)a{i};")
            ni += 1
        elif t == "u64":
            takes.append(f"ints[{ni}]")
            stores.append(f"ints[{ni}] = a{i};")
            ni += 1
        elif t == "f32":
            takes.append(f"floats[{nf}]")
            stores.append(f"floats[{nf}] = a{i};")
            nf += 1
        else:  # f64: narrowed into a float register, widened back when taken
            takes.append(f"(f64)floats[{nf}]")
            stores.append(f"floats[{nf}] = (f32)a{i};")
            nf += 1
    return takes, stores


def pack_result(ret, expr):
    """C statements returning the result word of a call expression of C result type `ret`."""
    if ret == "void":
        return f"{expr}; return 0;"
    if ret == "u32":
        return f"return (u64)({expr});"
    if ret == "u64":
        return f"return {expr};"
    if ret == "f32":
        return f"{{ f32 r = {expr}; u32 b; memcpy(&b, &r, 4); return b; }}"
    return f"{{ f64 r = {expr}; u64 b; memcpy(&b, &r, 8); return b; }}"


def unpack_result(ret, word):
    if ret == "void":
        return f"(void){word};"
    if ret == "u32":
        return f"return (u32){word};"
    if ret == "u64":
        return f"return {word};"
    if ret == "f32":
        return f"{{ u32 b = (u32){word}; f32 r; memcpy(&r, &b, 4); return r; }}"
    return f"{{ u64 b = {word}; f64 r; memcpy(&r, &b, 8); return r; }}"


def plain(types, n):
    params, results = types[n]
    return None not in params and None not in results and len(results) <= 1


def same_types(types, n):
    """The module types whose signature is type n's (n among them): their ids are n's."""
    return [m for m in sorted(types) if types[m] == types[n]]


def slow_paths(types, table):
    """Per module type n: the slow path of its call sites and the adapter, which lays the call's
    arguments out as EABI registers and calls the element by its own type (qr_local_eabi_call).
    The table is constant (qr_table_types), so the slow path reads the element's type there: an
    element of the same signature under another type number is called as the fast path calls,
    one of another signature goes to the adapter, and only an index past the table or an empty
    element takes the full check (its BAD INDEX line and trap). The slow path finds the
    instance's table (its member `table`) from the caller's context."""
    table_of = f"(&((Z_game_instance_t*)qr_context_instance(qr_ctx))->{table})"
    out = [local_eabi_call(types)]
    for n in sorted(types):
        params, results = types[n]
        if not plain(types, n):
            # Reference types or several results: the module's C++ never makes these.
            out.append(f"#define qr_indirect_slow_{n}(x, qr_ctx, ...) "
                       f"(qr_indirect_types_eq({table_of}, func_types[{n}], x), "
                       f"qr_adapt_refused({table_of}, func_types[{n}], x, {n}))")
            continue
        ret = results[0] if results else "void"
        args = "".join(f", {t} a{i}" for i, t in enumerate(params))
        names = "".join(f", a{i}" for i in range(len(params)))
        fptr = f"{ret} (*)(uintptr_t{''.join(', ' + t for t in params)})"
        ret_kw = "return " if ret != "void" else ""
        if adaptable(params):
            _, stores = register_moves(params)
            body = "".join(f"  {s}\n" for s in stores)
            adapter = (
                f"static __attribute__((noinline)) {ret} qr_adapt_{n}(wasm_rt_funcref_table_t* table, u32 x, uintptr_t qr_ctx{args}) {{\n"
                f"  qr_adapt_note(table, func_types[{n}], x);\n"
                f"  u64 ints[8] = {{0}};\n"
                f"  f32 floats[8] = {{0}};\n"
                f"{body}"
                f"  {unpack_result(ret, 'qr_local_eabi_call(table, x, ints, floats, qr_ctx)')}\n"
                f"}}\n")
        else:
            adapter = (
                f"static __attribute__((noinline)) {ret} qr_adapt_{n}(wasm_rt_funcref_table_t* table, u32 x, uintptr_t qr_ctx{args}) {{\n"
                f"  qr_adapt_refused(table, func_types[{n}], x, {n});\n"
                f"}}\n")
        out.append(adapter)
        same = " || ".join(f"t == {m + 1}u" for m in same_types(types, n))
        out.append(
            f"static __attribute__((noinline, unused)) {ret} qr_indirect_slow_{n}(u32 x, uintptr_t qr_ctx{args}) {{\n"
            f"  wasm_rt_funcref_table_t* const table = {table_of};\n"
            f"  const u32 t = x < QR_TABLE_SIZE ? qr_table_types[x] : 0u;\n"
            f"  if (t != 0) {{\n"
            f"    if ({same}) {{\n"
            f"      {ret_kw}(({fptr})qr_table_funcs[x])(qr_ctx{names});\n"
            f"      {'return;' if ret == 'void' else ''}\n"
            f"    }}\n"
            f"    {ret_kw}qr_adapt_{n}(table, x, qr_ctx{names});\n"
            f"    {'return;' if ret == 'void' else ''}\n"
            f"  }}\n"
            f"  if (!qr_indirect_types_eq(table, func_types[{n}], x)) {{\n"
            f"    {ret_kw}qr_adapt_{n}(table, x, qr_ctx{names});\n"
            f"    {'return;' if ret == 'void' else ''}\n"
            f"  }}\n"
            f"  {ret_kw}(({fptr})table->data[x].func)(qr_ctx{names});\n"
            f"}}\n")
    return "\n".join(out)


def local_eabi_call(types):
    """The adapters' dispatcher: calls element x (in the table, with a body) by its own type, read
    in the constant table, with parameters taken from the register arrays, in the caller's context
    (every element is a function of this module), and returns the result word. An element whose
    type the registers cannot carry, or that is not in the constant table, goes to the runtime
    (qr_eabi_call_arrays), which prints its line and traps."""
    out = ["static __attribute__((noinline, unused)) u64 qr_local_eabi_call(wasm_rt_funcref_table_t* table, u32 x, const u64* ints, const f32* floats, uintptr_t qr_ctx) {",
           "  switch (x < QR_TABLE_SIZE ? qr_table_types[x] : 0u) {"]
    for n in sorted(types):
        if not plain(types, n):
            continue
        params, results = types[n]
        if not adaptable(params):
            continue
        ret = results[0] if results else "void"
        fptr = f"{ret} (*)(uintptr_t{''.join(', ' + t for t in params)})"
        takes, _ = register_moves(params)
        call = f"(({fptr})qr_table_funcs[x])(qr_ctx{''.join(', ' + t for t in takes)})"
        out.append(f"    case {n + 1}u: {{ {pack_result(ret, call)} }}")
    out += ["    default: break;",
            "  }",
            "  wasm_rt_call_stack_depth = qr_context_depth(qr_ctx); /* the runtime calls the element from the host */",
            "  return qr_eabi_call_arrays(table, x, ints, floats);",
            "}"]
    return "\n".join(out) + "\n"


def eabi_dispatch(types):
    """The module's EABI dispatcher: calls element x of the table by its own type with parameters
    taken from the register arrays and returns the result word. The runtime reaches it through the
    module descriptor; the element was checked (in range, with a body) by the caller."""
    out = ["static u64 qr_desc_eabi_call_at(wasm_rt_funcref_table_t* table, u32 x, const u64* ints, const f32* floats, u32 qr_depth) {",
           "  const wasm_rt_funcref_t* e = &table->data[x];",
           "  const uintptr_t qr_ctx = qr_call_context(e->module_instance, qr_depth);",
           "  (void)ints; (void)floats; (void)qr_ctx;"]
    for n in sorted(types):
        if not plain(types, n):
            continue
        params, results = types[n]
        ret = results[0] if results else "void"
        fptr = f"{ret} (*)(uintptr_t{''.join(', ' + t for t in params)})"
        out.append(f"  if (e->func_type == func_types[{n}]) {{")
        if adaptable(params):
            takes, _ = register_moves(params)
            call = f"(({fptr})e->func)(qr_ctx{''.join(', ' + t for t in takes)})"
            out.append(f"    {pack_result(ret, call)}")
        else:
            out.append(f"    qr_eabi_refused({n});")
        out.append("  }")
    out.append("  qr_eabi_unknown_type(table, x);")
    out.append("}")
    out += HOST_CALL_BOUNDARY.split("\n")
    return "\n".join(out) + "\n"


# A call from the host into module code starts at the depth the host holds and gives it back.
HOST_CALL_BOUNDARY = """static u64 qr_desc_eabi_call(wasm_rt_funcref_table_t* table, u32 x, const u64* ints, const f32* floats) {
  const u32 qr_saved = wasm_rt_call_stack_depth;
  const u64 r = qr_desc_eabi_call_at(table, x, ints, floats, qr_saved);
  wasm_rt_call_stack_depth = qr_saved;
  return r;
}"""


# Module functions as wasm2c writes them (the instance first) and as post-processing leaves them
# (the call context first).
FUNC_DEF = re.compile(r"^static (?:[\w\s\*]+?) (w2c_\w+)\((?:Z_game_instance_t\* instance|uintptr_t qr_caller)")
FUNC_DECL = re.compile(r"^static ([\w\s\*]+?) (w2c_\w+)\(((?:Z_game_instance_t\*|uintptr_t\b).*)\);$")


def link_map_origins(text, root):
    """The input object of each function the linker placed, in the order of the module's code (which
    is the order of wasm2c's definitions), from wasm-ld's --Map output: entries of the code section
    start in the map's "In" column; "<internal>" for the linker's own functions. Object paths are
    given relative to `root` when inside it, so that a part's contents do not depend on where the
    build folder lies."""
    lines = text.split("\n")
    header = lines[0] if lines else ""
    if "Out" not in header or "In" not in header or "Symbol" not in header:
        raise Fail("not a link map (no column header)")
    out_col, in_col = header.index("Out"), header.index(" In ") + 1
    origins = []
    in_code = False
    for line in lines[1:]:
        body = line.rstrip()
        if len(body) <= out_col or body[out_col - 1] != " ":
            continue
        if body[out_col] != " ":  # a section of the module
            in_code = body[out_col:] == "CODE"
            continue
        if not in_code or body[out_col:in_col].strip() or body[in_col] == " ":
            continue
        m = re.match(r"(.*):\(.*\)$", body[in_col:])
        if not m:
            raise Fail(f"unreadable link map entry: {body.strip()}")
        origin = m.group(1)
        if root and origin.startswith(root.rstrip("/") + "/"):
            origin = origin[len(root.rstrip("/")) + 1:]
        origins.append(origin)
    if not origins:
        raise Fail("the link map has no code entries")
    return origins


# An object with more functions than this (generated code such as the table of slot thunks) is
# spread over several groups by function name, so that no single part grows far beyond the others.
GROUP_FUNCTIONS = 128


def part_key(name, origin, per_origin):
    """What chooses the part of function `name`: its object, one of several groups of a large
    object, or its own name for the linker's functions and without a link map."""
    if origin is None or origin == "<internal>":
        return name
    groups = (per_origin[origin] + GROUP_FUNCTIONS - 1) // GROUP_FUNCTIONS
    if groups == 1:
        return origin
    return f"{origin}#{zlib.crc32(name.encode()) % groups}"


def split(c, parts, shared_name, origins=None):
    """Returns (main C, shared header, [part C]) with the function definitions moved to the parts.
    With `origins` (the input object of each definition, in order), every function of one object
    goes to the same part, chosen by a stable hash of the object's name: the host compiler may
    inline a function into the other functions of its source, so an edit of one function changes
    the translated code of that one source, which then lies in one part (a large object in a few:
    part_key). Functions of no object (the linker's own) are placed by their own names."""
    lines = c.split("\n")
    try:
        first_main = next(i for i, l in enumerate(lines) if l.startswith("static bool s_module_initialized"))
    except StopIteration:
        raise Fail("module state not found (unexpected wasm2c output)")
    decls = {}
    defs = []  # (name, first line, last line)
    i = first_main
    while i < len(lines):
        line = lines[i]
        m = FUNC_DECL.match(line)
        if m:
            decls[m.group(2)] = f"{m.group(1)} {m.group(2)}({m.group(3)});"
            i += 1
            continue
        m = FUNC_DEF.match(line)
        if m and m.group(1) in decls:
            end = i
            while lines[end] != "}":
                end += 1
            defs.append((m.group(1), i, end))
            i = end + 1
            continue
        i += 1
    if not defs:
        raise Fail("no function definitions found (unexpected wasm2c output)")
    if origins is not None and len(origins) != len(defs):
        raise Fail(f"the link map names {len(origins)} functions, the translated module defines "
                   f"{len(defs)} (map and module out of step)")

    shared = "\n".join(lines[:first_main])
    m = re.search(r"^static u32 func_types\[(\d+)\];$", shared, re.M)
    if not m:
        raise Fail("func_types not found")
    count = m.group(1)
    shared = shared[:m.start()] + "extern u32 func_types[];" + shared[m.end():]
    guard = "QR_" + re.sub(r"\W", "_", shared_name).upper()
    shared = f"/* Shared by the module's C files (post-processing). */\n#ifndef {guard}\n#define {guard}\n" + \
             shared + f"\n#endif\n"

    moved = set()
    bodies = [[] for _ in range(parts)]
    per_origin = {}
    for origin in origins or []:
        per_origin[origin] = per_origin.get(origin, 0) + 1
    for n, (name, a, b) in enumerate(defs):
        text = "\n".join(lines[a:b + 1])
        text = text[len("static "):]
        bodies[zlib.crc32(part_key(name, origins[n] if origins else None, per_origin).encode()) % parts] \
            .append((name, text))
        moved.update(range(a, b + 1))
    main_lines = []
    for n, line in enumerate(lines[first_main:], first_main):
        if n in moved:
            continue
        if FUNC_DECL.match(line):
            line = line[len("static "):]
        main_lines.append(line)
    main = f'#include "{shared_name}"\n\nu32 func_types[{count}];\n' + "\n".join(main_lines)

    part_files = []
    for funcs in bodies:
        used = set()
        for _, text in funcs:
            used.update(re.findall(r"\bw2c_\w+(?=\()", text))
        out = [f'#include "{shared_name}"', ""]
        out += [decls[n] for n in sorted(used) if n in decls]
        out.append("")
        out += [text + "\n" for _, text in sorted(funcs)]
        part_files.append("\n".join(out) + "\n")
    return main, shared, part_files


GUEST_ACCESS_DEFS = re.compile(r"^DEFINE_(LOAD|STORE)\((\w+), (\w+), (\w+)(?:, (\w+))?\)$", re.M)
# A load or store whose address is an i32 value (wasm2c's w2c_iN are u32) plus the instruction's
# constant offset (a u32): below 2^33 whatever the values, which the guard pages cover. Accesses of
# any other shape keep wasm2c's own checked helpers.
GUEST_ACCESS_CALL = re.compile(
    r"\b((?:i32|i64|f32|f64)_(?:load|store)\w*)\(instance->Z_envZ_memory, "
    r"(?=\(u64\)\(w2c_i\d+\)(?: \+ \d+u?)?[,)])")
FIXED_MEMORY = r"""
/* Loads and stores of the module's memory (post-processed). The memory is the one MainMemory of
 * 32 MiB (imported with initial = maximum, never grown, never moved) at the constant host address
 * QR_GUEST_BASE (module_abi.h; instantiation refuses a memory elsewhere): no register holds the
 * base, no store can alias it, and base plus an access's constant offset folds into the
 * instruction's displacement. No barrier follows a load, so the host compiler may fold it into its
 * use.
 * With QR_MODULE_GUARD_PAGES the memory is followed by inaccessible guard pages covering every
 * address an access can form (a u32 value plus a u32 offset, plus 8 bytes): there is no explicit
 * check, and a fault there in module code (section qr_module_code) is trap OOB, raised by the
 * runtime's fault handler. The memory's bytes are mapped again 4 GiB above the base
 * (MainMemory::kMirror), so an address sum of a value and a constant (QR_SUM) is formed in 64 bits
 * and folds into the instruction: past 2^32 it reads the bytes the wrapped 32-bit sum names, as the
 * console's and native 32-bit code's addresses wrap, and faults where that lies past the memory. An
 * access whose value plus its own offset passes 2^32 reads the mirror too (wasm2c's check traps).
 * Otherwise each address is checked against the constant size: the same trap and code as wasm2c's
 * check, without reloading the memory record after every store; QR_SUM wraps in 32 bits. */
#define QR_GUEST_BYTES 0x2000000ull
#define qr_mem ((u8*)QR_GUEST_BASE)
#define QR_MODULE_CODE __attribute__((section("qr_module_code")))
#if QR_MODULE_GUARD_PAGES
#define QR_GUEST_CHECK(addr, bytes)
#define QR_SUM(value, constant) ((u64)(value) + (constant))
#else
#define QR_SUM(value, constant) ((u64)(u32)((value) + (constant)))
#define QR_GUEST_CHECK(addr, bytes) \
  if (UNLIKELY((addr) + (bytes) > QR_GUEST_BYTES)) TRAP(OOB);
#endif
/* A load whose value the module drops (a volatile read in the source) still traps: its _kept form
 * hands the value to an empty asm statement, so the host compiler cannot delete the access. */
#if QR_MODULE_GUARD_PAGES
#define QR_KEEP(value, constraint) __asm__ volatile("" ::constraint(value))
#else
#define QR_KEEP(value, constraint)
#endif
#define QR_DEFINE_LOAD(name, t1, t2, t3, constraint)                   \
  static inline QR_MODULE_CODE t3 qr_##name(u8* base, u64 addr) {      \
    QR_GUEST_CHECK(addr, sizeof(t1))                                   \
    t1 result;                                                         \
    wasm_rt_memcpy(&result, base + addr, sizeof(t1));                  \
    return (t3)(t2)result;                                             \
  }                                                                    \
  static inline QR_MODULE_CODE t3 qr_##name##_kept(u8* base, u64 addr) { \
    QR_GUEST_CHECK(addr, sizeof(t1))                                   \
    t1 result;                                                         \
    wasm_rt_memcpy(&result, base + addr, sizeof(t1));                  \
    QR_KEEP(result, constraint);                                       \
    return (t3)(t2)result;                                             \
  }
#define QR_DEFINE_STORE(name, t1, t2)                                          \
  static inline QR_MODULE_CODE void qr_##name(u8* base, u64 addr, t2 value) {  \
    QR_GUEST_CHECK(addr, sizeof(t1))                                           \
    t1 wrapped = (t1)value;                                                    \
    wasm_rt_memcpy(base + addr, &wrapped, sizeof(t1));                         \
  }
"""


LOAD_LINE = re.compile(r"^\s*(w2c_[ijfd]\d+) = qr_(\w*load\w*)\(qr_mem, ")
CONTROL_LINE = re.compile(r"\bgoto\b|\breturn\b|\bswitch\b|\bcase\b|\bdefault:|^\s*w2c_\w+:|[{}]")


# wasm2c's form of an i32.add of a constant: the constant into a stack slot, then the add, which
# pops it (nothing reads the slot after). The access of the sum's address follows: a load at once,
# a store after its value's lines, which work on the slots above and leave the sum alone.
ADD_CONSTANT = re.compile(r"^\s+(w2c_i\d+) = (\d+)u;$")
ACCESS_OF = r"(qr_\w*(?:load|store)\w*)\(qr_mem, \(u64\)\({}\)([,)])"
STRAIGHT_LINE = re.compile(r"^\s*w2c_\w+ = [^;{}]*;$")


def fold_address_sums(body):
    """An access whose address is a value plus a constant, summed as an i32 that may wrap, addresses
    QR_SUM(value, constant) in place of the sum: with the guard pages the plain sum in 64 bits, which
    folds into the instruction's displacement as native code's does; without them the wrapped i32,
    as before. A 64-bit sum lies below 2^33, inside the guard pages, and one past 2^32 reads the
    memory's mirror 4 GiB above its base (MainMemory::kMirror): the bytes of the wrapped sum, or a
    fault where the wrapped sum lies past the memory (a subtraction, a negative index)."""
    lines = body.split("\n")
    out = []
    n = 0
    while n < len(lines):
        c = ADD_CONSTANT.match(lines[n])
        add = re.match(r"^\s+(w2c_i\d+) \+= (w2c_i\d+);$", lines[n + 1]) if c and n + 1 < len(lines) else None
        if not add or add.group(2) != c.group(1) or add.group(1) == c.group(1):
            out.append(lines[n])
            n += 1
            continue
        x = add.group(1)
        name = re.compile(r"\b" + x + r"\b")
        access = re.compile(ACCESS_OF.format(x))
        # The first line after the add that names the sum is its use; only straight-line value
        # lines (no label, branch or block) may come between.
        k = n + 2
        while k < len(lines) and not name.search(lines[k]) and STRAIGHT_LINE.match(lines[k]):
            k += 1
        use = lines[k] if k < len(lines) else ""
        m = access.search(use)
        is_load = m is not None and "load" in m.group(1) and k == n + 2
        is_store = m is not None and "store" in m.group(1) and use.lstrip().startswith("qr_")
        if not (is_load or is_store) or len(name.findall(use)) != (2 if is_load and use.lstrip().startswith(x + " ") else 1):
            out.append(lines[n])
            n += 1
            continue
        out += lines[n + 2:k]
        out.append(access.sub(lambda a: f"{a.group(1)}(qr_mem, QR_SUM({x}, {c.group(2)}u){a.group(2)}", use, count=1))
        n = k + 1
    return "\n".join(out)


def keep_dropped_loads(body):
    """Loads whose value is dropped take the _kept helper. A value is dropped when the next line that
    names its variable assigns it anew without reading it; control flow before any such line counts
    as dropped too (the cautious side: the access then always happens)."""
    lines = body.split("\n")
    for n, line in enumerate(lines):
        m = LOAD_LINE.match(line)
        if not m:
            continue
        var = re.compile(r"\b" + m.group(1) + r"\b")
        dropped = True
        for later in lines[n + 1:]:
            if var.search(later):
                a = re.match(r"^\s*" + m.group(1) + r" = (.*);$", later)
                dropped = a is not None and not var.search(a.group(1))
                break
            if CONTROL_LINE.search(later):
                break
        if dropped:
            lines[n] = line.replace(f"qr_{m.group(2)}(", f"qr_{m.group(2)}_kept(", 1)
    return "\n".join(lines)


DEPTH_PROLOGUE = ("const uintptr_t qr_ctx = qr_caller + 1; "
                  "if (UNLIKELY(qr_ctx & QR_DEPTH_OVER)) TRAP(EXHAUSTION); "
                  "Z_game_instance_t* const instance = (Z_game_instance_t*)qr_context_instance(qr_ctx);")
DIRECT_CALL = re.compile(r"\b(w2c_\w+)\(instance\b")
IMPORT_CALL = re.compile(r"\(\*(Z_envZ_\w+)\)\(")
INDIRECT_TYPE = re.compile(r"(CALL_INDIRECT\([^,]+, [\w ]+\(\*\)\()void\*")


def depth_body(body):
    """The call context as an argument: a module function receives its caller's context
    (qr_caller: the instance and the caller's depth, module_abi.h), traps when its own depth exceeds
    the limit, and passes its own context to what it calls. Imports see the depth in
    wasm_rt_call_stack_depth, stored just before each import call."""
    body, n = re.subn(r"^  FUNC_PROLOGUE;$", "  " + DEPTH_PROLOGUE, body, flags=re.M)
    if n != 1:
        raise Fail("a function without its depth prologue (unexpected wasm2c output)")
    body = "\n".join(l for l in body.split("\n") if l.strip() != "FUNC_EPILOGUE;")
    body = DIRECT_CALL.sub(r"\1(qr_ctx", body)
    body = IMPORT_CALL.sub(r"(wasm_rt_call_stack_depth = qr_context_depth(qr_ctx), *\1)(", body)
    if re.search(r"(?<!\*)\bZ_envZ_\w+\(", body):
        raise Fail("an import called other than through its pointer (unexpected wasm2c output)")
    body = INDIRECT_TYPE.sub(r"\1uintptr_t", body)
    return body


EXPORT_CALL = re.compile(r"^  return (w2c_\w+)\(instance((?:, [^()]*)?)\);$")
INSTANCE_CALL = re.compile(r"\bw2c_\w+\(instance\b.*")
EXPORT_DEF = re.compile(r"^([\w\s\*]+?) Z_gameZ_\w+\(Z_game_instance_t\* instance.*\) \{$")
HOST_ARGS = "qr_call_context(instance, {depth})"


def depth_boundaries(c):
    """Module functions take the call context in place of the instance; host-side callers (export
    wrappers, the start function) pass the host's depth and give it back."""
    c = re.sub(r"^(static [\w\s\*]+? w2c_\w+\()Z_game_instance_t\*(?=[,)])", r"\1uintptr_t", c,
               flags=re.M)
    c = re.sub(r"^(static QR_MODULE_CODE [\w\s\*]+? w2c_\w+\()Z_game_instance_t\* instance(?=[,)])",
               r"\1uintptr_t qr_caller", c, flags=re.M)
    out = []
    lines = c.split("\n")
    ret = None
    for line in lines:
        m = EXPORT_DEF.match(line) if "Z_gameZ_" in line else None
        if m:
            ret = m.group(1).strip()
        e = EXPORT_CALL.match(line) if ret is not None and line.startswith("  return w2c_") else None
        if e:
            call = f"{e.group(1)}({HOST_ARGS.format(depth='qr_saved')}{e.group(2)})"
            if ret == "void":
                line = (f"  const u32 qr_saved = wasm_rt_call_stack_depth; {call}; "
                        f"wasm_rt_call_stack_depth = qr_saved;")
            else:
                line = (f"  const u32 qr_saved = wasm_rt_call_stack_depth; const {ret} r = {call}; "
                        f"wasm_rt_call_stack_depth = qr_saved; return r;")
        elif line.startswith("}"):
            ret = None
        out.append(line)
    c = "\n".join(out)
    # The start function, called by instantiation.
    c = re.sub(r"^(  w2c_\w+)\(instance\);$",
               r"\1(" + HOST_ARGS.format(depth="wasm_rt_call_stack_depth") + ");", c, flags=re.M)
    # A call still handing a module function the instance would pass a pointer where the context
    # goes (the host C is compiled without warnings).
    left = None
    at = c.find("(instance")
    while at != -1 and left is None:
        start = c.rfind("\n", 0, at) + 1
        end = c.find("\n", at)
        end = len(c) if end == -1 else end
        left = INSTANCE_CALL.search(c[start:end])
        at = c.find("(instance", end)
    if left:
        raise Fail(f"a module function called with the instance: {left.group(0)}")
    return c


def transform_body(body):
    body = GUEST_ACCESS_CALL.sub(lambda m: f"qr_{m.group(1)}(qr_mem, ", body)
    body = fold_address_sums(body)
    body = keep_dropped_loads(body)
    return depth_body(body)


class BodyCache:
    """The transformed text of each function body, by the body's own text, kept beside the output
    between runs: a rebuild after a change to one game function transforms that function alone.
    The transforms read nothing but the body, so its text is the whole key; the cache is keyed by
    this script's own text too, and a cache that cannot be read is simply not used."""

    def __init__(self):
        self.path = None
        self.old = {}
        self.now = {}

    def load(self, path):
        self.path = path
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            if isinstance(data, dict) and data.get("script") == SCRIPT_DIGEST and \
                    isinstance(data.get("bodies"), dict):
                self.old = data["bodies"]
        except (OSError, ValueError):
            self.old = {}

    def get(self, body):
        key = hashlib.blake2b(body.encode("utf-8"), digest_size=20).hexdigest()
        done = self.old.get(key)
        if not isinstance(done, str):
            done = transform_body(body)
        self.now[key] = done
        return done

    def save(self):
        if self.path is None:
            return
        tmp = self.path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump({"script": SCRIPT_DIGEST, "bodies": self.now}, f)
        os.replace(tmp, self.path)


with open(os.path.abspath(__file__), "rb") as _self:
    SCRIPT_DIGEST = hashlib.blake2b(_self.read(), digest_size=20).hexdigest()
BODIES = BodyCache()


def transformed_body(body):
    return BODIES.get(body)


def fixed_memory(c):
    defs = list(GUEST_ACCESS_DEFS.finditer(c))
    if not defs:
        raise Fail("the load and store helpers were not found (unexpected wasm2c output)")
    ours = [f"QR_DEFINE_{m.group(1)}({m.group(2)}, {m.group(3)}, {m.group(4)}"
            + (f", {m.group(5)}" if m.group(5) else "")
            + ((', "x"' if m.group(3) in ("f32", "f64") else ', "r"') if m.group(1) == "LOAD" else "")
            + ")" for m in defs]
    end = defs[-1].end()
    c = c[:end] + "\n" + FIXED_MEMORY + "\n".join(ours) + "\n" + c[end:]
    out = []
    lines = c.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if FUNC_DEF.match(line):
            # A long parameter list continues on further lines up to the opening brace.
            head_end = i
            while not lines[head_end].endswith("{"):
                head_end += 1
            end = head_end
            while lines[end] != "}":
                end += 1
            body = transformed_body("\n".join(lines[head_end + 1:end]))
            # Module functions live in their own section: the fault handler tells a guest access
            # that met the guard pages from any other fault by the faulting instruction's address.
            out.append("static QR_MODULE_CODE " + line[len("static "):])
            out += lines[i + 1:head_end + 1]
            out.append(body)
            out.append("}")
            i = end + 1
            continue
        out.append(line)
        i += 1
    return "\n".join(out)


# Led by the name's literal text, which the regex engine looks for fast; the word boundary before
# it is checked on the match.
F32_CONSTANT = re.compile(r"(w2c_f\d+ = )(-?(?:\d+\.?\d*)(?:e[-+]?\d+)?)(?=;)")


def f32_hex_literal(m):
    k = m.start()
    if k > 0 and (m.string[k - 1].isalnum() or m.string[k - 1] == "_"):
        return m.group(0)
    value = struct.unpack("<f", struct.pack("<f", float(m.group(2))))[0]
    return m.group(1) + value.hex()


def process(c, h, header_name, stable_header, display_name):
    # 1. Indirect calls.
    table_name, table_size, table_data = constant_table(c)
    call_indirect = NEW_CALL_INDIRECT + (f"#define QR_TABLE_SIZE {table_size}u\n"
                                         "extern const uint32_t qr_table_types[QR_TABLE_SIZE];\n"
                                         "extern const wasm_rt_function_ptr_t qr_table_funcs[QR_TABLE_SIZE];\n")
    c, n = re.subn(r"#define CALL_INDIRECT\(.*?\n(?:.*\\\n)*.*\n", lambda m: call_indirect, c, count=1)
    if n != 1:
        raise Fail("CALL_INDIRECT macro not found (unexpected wasm2c output)")
    c, n = re.subn(r"^(?=static void init_tables\()", lambda m: table_data + "\n", c, count=1, flags=re.M)
    if n != 1:
        raise Fail("init_tables not found (unexpected wasm2c output)")
    types = func_types(c)
    m = re.search(r"^static bool s_module_initialized", c, re.M)
    if not m:
        raise Fail("module state not found (unexpected wasm2c output)")
    n_types = max(types) + 1 if types else 0
    c = c[:m.start()] + f"static u32 func_types[{n_types}];\n\n" + slow_paths(types, table_name) + "\n" + \
        eabi_dispatch(types) + "\n" + c[m.start():]
    c = re.sub(r"\nstatic u32 func_types\[\d+\];\n(?=\nstatic void init_func_types)", "\n", c)

    # wasm2c's sign-bit masks shift a signed 1 into the sign bit (undefined behaviour in C).
    c = c.replace("~(1 << 31)", "~(1u << 31)").replace("~(1ll << 63)", "~(1ull << 63)")

    # wasm2c writes an f32 constant as a 9-digit decimal, a double literal that is narrowed to float
    # at run time, under the thread's rounding (toward zero in the game): about half of all inexact
    # decimals would land one unit below the module's constant. A hex literal of the float's exact
    # value narrows exactly in any mode.
    c = F32_CONSTANT.sub(f32_hex_literal, c)

    # Loads and stores of the module's one memory address it at the constant base.
    c = fixed_memory(c)
    # Table elements are called with the depth argument, which only module functions take.
    if re.search(r"\(wasm_rt_function_ptr_t\)(?!&w2c_)", c):
        raise Fail("a table element is not a module function (an import in the table)")
    c = depth_boundaries(c)

    # The module's "nearest" rounds to nearest-even whatever the thread's rounding mode (the game runs
    # toward zero, and nearbyint follows the mode). Exact in any mode: trunc and the difference are.
    nearest = {
        "nearbyintf(x)": ("qr_nearestf(x)", "float", "truncf", "8388608.0f"),
        "nearbyint(x)": ("qr_nearest(x)", "double", "trunc", "4503599627370496.0"),
    }
    helpers = []
    for call, (repl, t, tr, big) in nearest.items():
        if f"return {call};" not in c:
            raise Fail(f"{call} not found in the rounding helpers (unexpected wasm2c output)")
        c = c.replace(f"return {call};", f"return {repl};", 1)
        name = repl.split("(")[0]
        helpers.append(
            f"static {t} {name}({t} x) {{\n"
            f"  if (!({tr.replace('trunc', 'fabs')}(x) < {big})) return x; /* already integral (or infinite) */\n"
            f"  {t} t = {tr}(x), d = x - t;\n"
            f"  if (d > 0.5 || (d == 0.5 && {tr}(t * 0.5) != t * 0.5)) return t + 1;\n"
            f"  if (d < -0.5 || (d == -0.5 && {tr}(t * 0.5) != t * 0.5)) return t - 1;\n"
            f"  return t == 0 ? copysign{'f' if t == 'float' else ''}(0, x) : t;\n"
            f"}}\n")
    m = re.search(r"^static float wasm_nearbyintf", c, re.M)
    c = c[:m.start()] + "\n".join(helpers) + "\n" + c[m.start():]

    # 2. The runtime's ABI header.
    inc = f'#include "{header_name}"\n'
    if inc not in c:
        raise Fail(f"{header_name} is not included by the generated C")
    # The translator rewrites its header on every run; the C includes a copy that is only rewritten
    # when it changes, so that unchanged parts are not compiled again.
    c = c.replace(inc, f'#include "{stable_header}"\n#include "hle/module/module_abi.h"\n', 1)

    # 3. The descriptor.
    m = re.search(r"typedef struct (\w+) \{\n((?:.*\n)*?)\} \1;", h)
    if not m:
        raise Fail("instance struct not found in the header")
    itype, body = m.group(1), m.group(2)
    m = re.search(r"void (\w+)_init_module\(void\);", h)
    if not m:
        raise Fail("init_module not found in the header")
    prefix = m.group(1)

    exports = {}
    for m in re.finditer(r"/\* export: '([^']+)' \*/\n([^\n]+);", h):
        d = parse_decl(m.group(2))
        if d:
            exports[m.group(1)] = d
    global_exports = {}
    for m in re.finditer(r"/\* export: '([^']+)' \*/\nu32\* \w+\(\w+\* instance\) \{\n  return &instance->(\w+);", c):
        global_exports[m.group(2)] = m.group(1)

    lines = [f"\n/* Module descriptor (post-processing). */"]
    lines.append(f"static void qr_desc_instantiate(void* i, struct Z_env_instance_t* e) {{ {prefix}_instantiate(({itype}*)i, e); }}")
    lines.append(f"static void qr_desc_free(void* i) {{ {prefix}_free(({itype}*)i); }}")
    if "__indirect_function_table" not in exports:
        raise Fail("the function table is not exported")
    lines.append(f"static wasm_rt_funcref_table_t* qr_desc_table(void* i) {{ return {exports['__indirect_function_table'][1]}(({itype}*)i); }}")
    slots = {}
    for export, (ret, params) in KNOWN_EXPORTS.items():
        if export not in exports:
            slots[export] = "NULL"
            continue
        dret, fname, dparams = exports[export]
        if dret != ret or [p.split()[0] for p in dparams[1:]] != params:
            raise Fail(f"export {export} has the wrong signature: {dret} {fname}({', '.join(dparams)})")
        cparams = "".join(f", {t} a{i}" for i, t in enumerate(params))
        cargs = "".join(f", a{i}" for i in range(len(params)))
        r = "return " if ret != "void" else ""
        local = "qr_desc_x_" + re.sub(r"\W", "_", export)
        lines.append(f"static {ret} {local}(void* i{cparams}) {{ {r}{fname}(({itype}*)i{cargs}); }}")
        slots[export] = local
    globals_ = []
    for m in re.finditer(r"^\s*u32 (w2c_\w+);$", body, re.M):
        field = m.group(1)
        exported = field in global_exports
        gname = global_exports.get(field, field[4:])
        globals_.append(f'  {{"{gname}", offsetof({itype}, {field}), {1 if exported else 0}}},')
    if globals_:
        lines.append("static const QrModuleGlobal qr_desc_globals[] = {")
        lines += globals_
        lines.append("};")
    gref = "qr_desc_globals" if globals_ else "NULL"
    head = ["const QrModuleDesc qr_game_module = {",
            f'  "{display_name}", sizeof({itype}), {prefix}_init_module, qr_desc_instantiate, qr_desc_free, qr_desc_table,',
            f"  {slots['entry']}, {slots['__wasm_call_ctors']}, {slots['qrtest_count']}, {slots['qrtest_record']}, {slots['qrtest_run']},"]
    imports = module_imports(h)
    if imports:
        lines.append("static const QrModuleImport qr_desc_imports[] = {")
        lines += [f'  {{"{name}", "{sig}"}},' for name, sig in imports]
        lines.append("};")
    iref = "qr_desc_imports" if imports else "NULL"
    lines += head
    lines.append(f"  {gref}, {len(globals_)}, qr_desc_eabi_call, {iref}, {len(imports)}, "
                 f"{slots['qr_install_class_tables']}, qr_table_types, qr_table_funcs, QR_TABLE_SIZE}};")
    return c + "\n".join(lines) + "\n"


def module_imports(h):
    """The module's imported functions as (name, "result(param,...)") in the C types of wasm2c."""
    out = []
    for m in re.finditer(r"/\* import: '([^']+)' '([^']+)' \*/\n([^\n]+);", h):
        field, decl = m.group(2), m.group(3)
        if "(" not in decl:
            continue
        d = parse_decl(decl)
        if not d:
            raise Fail(f"cannot read the import declaration: {decl}")
        ret, _, params = d
        out.append((field, f"{ret}({','.join(p.split()[0] for p in params[1:])})"))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--c", required=True, help="C file from wasm2c")
    ap.add_argument("--h", required=True, help="header from wasm2c")
    ap.add_argument("--out", required=True)
    ap.add_argument("--name", required=True, help="the module's name in diagnostics")
    ap.add_argument("--parts", type=int, default=0, help="spread the functions over this many files")
    ap.add_argument("--map", help="wasm-ld's link map: a source's functions share one part")
    ap.add_argument("--map-root", default="", help="object paths in the map are hashed relative to this")
    args = ap.parse_args()
    try:
        c = open(args.c, encoding="utf-8").read()
        h = open(args.h, encoding="utf-8").read()
        base = os.path.splitext(args.out)[0]
        stable_header = os.path.basename(base) + "_module.h"
        BODIES.load(base + "_bodies.json")
        out = process(c, h, os.path.basename(args.h), stable_header, args.name)
        BODIES.save()
    except Fail as e:
        print(f"postc: {args.c}: {e}", file=sys.stderr)
        return 1
    write_atomic(os.path.join(os.path.dirname(args.out), stable_header), h)
    if args.parts > 0:
        shared_name = os.path.basename(base) + "_shared.h"
        try:
            origins = None
            if args.map:
                origins = link_map_origins(open(args.map, encoding="utf-8").read(), args.map_root)
            out, shared, part_files = split(out, args.parts, shared_name, origins)
        except Fail as e:
            print(f"postc: {args.c}: {e}", file=sys.stderr)
            return 1
        write_atomic(os.path.join(os.path.dirname(args.out), shared_name), shared)
        for n, text in enumerate(part_files):
            write_atomic(f"{base}_part{n}.c", text)
    write_atomic(args.out, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
