#!/usr/bin/env python3
"""Collects three kinds of declaration of a game module's sources into one generated C++ file:

  QR_RETAIL_PORT(0xADDRESS, Function)  the module's retail function list, sorted by retail address:
      qr_retail_functions       pairs (retail address, function-table index), filled at instantiation
      qr_retail_function_count  how many
      qr_retail_ports           the registrations' records in the same order (their signatures)
  QR_CLASS_TABLE(Name, ...)            the class-table installer, export qr_install_class_tables
  QR_PENDING_STAND_IN(Name)            the stand-ins of unbuilt services, in name order:
      qr_pending_stand_ins      guest addresses of their names
      qr_pending_stand_in_count how many

Writes the C++ file only when its text changes. A source that registers an address or a name
twice, or two sources that do, fail at link time (the records share a name).
"""
import argparse
import os
import re
import sys

PORT = re.compile(r"^\s*QR_RETAIL_PORT\(\s*(0x[0-9A-Fa-f]+)\s*,", re.M)
# QR_CLASS_TABLE, and the wrappers named QR_<kind>_CLASS_TABLE whose first argument is the name.
TABLE = re.compile(r"^\s*QR_(?:\w+_)?CLASS_TABLE\(\s*(\w+)\s*[,)]", re.M)
PENDING = re.compile(r"^\s*QR_PENDING_STAND_IN\(\s*(\w+)\s*\)", re.M)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("sources", nargs="*")
    args = ap.parse_args()
    found = {}
    tables, pending = set(), set()
    for path in args.sources:
        if os.path.basename(os.path.dirname(path)) == "platform" and path.endswith(("ports.h", "pending.h")):
            continue
        if path.endswith("class_table.h"):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in PORT.finditer(text):
            token = m.group(1)
            found.setdefault(int(token, 16), token)
        tables.update(TABLE.findall(text))
        pending.update(PENDING.findall(text))
    ordered = [found[a] for a in sorted(found)]
    lines = ["// The module's retail function list, class-table installer and stand-in list (generated).",
             '#include "game/core/class_table.h"', '#include "game/platform/ports.h"', ""]
    lines += [f'extern "C" const QrRetailPort qr_port_{t};' for t in ordered]
    n = len(ordered)
    lines += ["",
              f'extern "C" u32 qr_retail_function_count = {n};',
              f'extern "C" u32 qr_retail_functions[{2 * max(n, 1)}] = {{}};']
    lines.append('extern "C" const QrRetailPort* const qr_retail_ports[] = {')
    lines += [f"    &qr_port_{t}," for t in ordered] or ["    nullptr,"]
    lines.append("};")
    lines += ["",
              "// Runs at instantiation, before the host reads the list.",
              "__attribute__((constructor)) static void FillRetailFunctionList() {",
              f"  for (u32 i = 0; i < {n}; ++i) {{",
              "    qr_retail_functions[2 * i] = qr_retail_ports[i]->address & kQrRetailAddressMask;",
              "    qr_retail_functions[2 * i + 1] = static_cast<u32>(reinterpret_cast<uintptr_t>(qr_retail_ports[i]->port));",
              "  }",
              "}", ""]
    lines += [f'extern "C" const ClassTableFills qr_class_table_{t};' for t in sorted(tables)]
    lines.append("static const ClassTableFills* const kClassTables[] = {")
    lines += [f"    &qr_class_table_{t}," for t in sorted(tables)] or ["    nullptr,"]
    lines += ["};", "",
              "// Runs on guest memory once the retail image is loaded and patched.",
              'QR_EXPORT("qr_install_class_tables") void QrInstallClassTables() {',
              f"  for (u32 i = 0; i < {len(tables)}; ++i) FillClassTable(*kClassTables[i]);",
              "}", ""]
    names = sorted(pending)
    lines += [f'extern "C" u32 qr_pending_stand_in_count = {len(names)};',
              "static const char* const kPending[] = {"]
    lines += [f'    "{n}",' for n in names] or ["    nullptr,"]
    lines += ["};",
              f'extern "C" u32 qr_pending_stand_ins[{max(len(names), 1)}] = {{}};',
              "__attribute__((constructor)) static void FillPendingList() {",
              f"  for (u32 i = 0; i < {len(names)}; ++i) qr_pending_stand_ins[i] = GuestAddress(kPending[i]);",
              "}", ""]
    text = "\n".join(lines)
    if not (os.path.exists(args.out) and open(args.out, encoding="utf-8").read() == text):
        with open(args.out + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
