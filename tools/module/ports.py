#!/usr/bin/env python3
"""Collects the retail-port registrations (QR_RETAIL_PORT(0xADDRESS, Function)) of a game module's
sources into the module's retail function list, sorted by retail address:

  qr_retail_functions       pairs (retail address, function-table index), filled at instantiation
  qr_retail_function_count  how many

Writes the C++ file only when its text changes. A source that registers an address twice, or two
sources that register the same address, fail at link time (the records share a name).
"""
import argparse
import os
import re
import sys

PORT = re.compile(r"^\s*QR_RETAIL_PORT\(\s*(0x[0-9A-Fa-f]+)\s*,", re.M)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("sources", nargs="*")
    args = ap.parse_args()
    found = {}
    for path in args.sources:
        if os.path.basename(os.path.dirname(path)) == "platform" and path.endswith("ports.h"):
            continue
        with open(path, encoding="utf-8") as f:
            for m in PORT.finditer(f.read()):
                token = m.group(1)
                found.setdefault(int(token, 16), token)
    ordered = [found[a] for a in sorted(found)]
    lines = ["// The module's retail function list (generated from the port registrations).",
             '#include "game/platform/ports.h"', ""]
    lines += [f'extern "C" const QrRetailPort qr_port_{t};' for t in ordered]
    n = len(ordered)
    lines += ["",
              f'extern "C" u32 qr_retail_function_count = {n};',
              f'extern "C" u32 qr_retail_functions[{2 * max(n, 1)}] = {{}};']
    lines.append("static const QrRetailPort* const kPorts[] = {")
    lines += [f"    &qr_port_{t}," for t in ordered] or ["    nullptr,"]
    lines.append("};")
    lines += ["",
              "// Runs at instantiation, before the host reads the list.",
              "__attribute__((constructor)) static void FillRetailFunctionList() {",
              f"  for (u32 i = 0; i < {n}; ++i) {{",
              "    qr_retail_functions[2 * i] = kPorts[i]->address;",
              "    qr_retail_functions[2 * i + 1] = static_cast<u32>(reinterpret_cast<uintptr_t>(kPorts[i]->port));",
              "  }",
              "}", ""]
    text = "\n".join(lines)
    if not (os.path.exists(args.out) and open(args.out, encoding="utf-8").read() == text):
        with open(args.out + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
