#!/usr/bin/env python3
"""Finds class-table entries named outside their table's record, or not checked.

A class table's entries are declared once, beside the table's record, as typed `ClassSlot`s
(game/core/virtual_call.h), and every fill and call uses them (docs/module.md):
  - a fill of an entry is written `QR_SLOT_METHOD(slot, adjust, &Method)`, which checks the method
    against the slot's signature; a fill by a bare offset (`{48, 0, ClassMethod(&F)}`) is not;
  - a slot is declared in a header, beside its record, not in a caller's .cpp;
  - a call names the word the object's table sits at (`Record::kTableWord`), not a number.
Prints each finding as file:line: kind: text; exits 1 when --max N is given and there are more.
The test kit (game/testkit) is held to the same rules.

usage: tools/layers/class_slots.py [REPO] [--max N]
"""
import os
import re
import sys

# `{48, 0, ClassMethod(&F)}` or `{kName, 0, QR_CLASS_METHOD(F)}`: an entry filled without its slot.
UNCHECKED_FILL = re.compile(r"\{\s*[0-9A-Za-z_:*\s]+,\s*-?[0-9]+\s*,\s*(ClassMethod|QR_CLASS_METHOD)\s*\(")
SLOT_DECLARED = re.compile(r"\bconstexpr\s+ClassSlot\s*<")
# The table word as a literal: `CallClassTableAt(node, 20, slot, ...)`.
BARE_TABLE_WORD = re.compile(r"\bCallClassTableAt\s*\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*(0x[0-9a-fA-F]+|[0-9]+)u?\s*,")

# The machinery itself: its own comments show the forms it replaces.
EXEMPT = {"game/core/virtual_call.h", "game/core/class_table.h"}


def findings(repo):
    found = []
    for root, dirs, files in os.walk(os.path.join(repo, "game")):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".inc")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, repo)
            if rel in EXEMPT:
                continue
            with open(full, encoding="utf-8") as f:
                text = f.read()
            # Calls and fills may wrap: match over the text with its comments blanked.
            code = re.sub(r"//[^\n]*", lambda m: " " * len(m.group(0)), text)
            for kind, pattern, applies in (
                ("unchecked fill", UNCHECKED_FILL, True),
                ("slot declared in a .cpp", SLOT_DECLARED, name.endswith(".cpp")),
                ("bare table word", BARE_TABLE_WORD, True),
            ):
                if not applies:
                    continue
                for m in pattern.finditer(code):
                    line = code.count("\n", 0, m.start()) + 1
                    found.append((rel, line, kind, text.splitlines()[line - 1].strip()))
    return found


def main(argv):
    args = [a for a in argv[1:]]
    limit = None
    if "--max" in args:
        i = args.index("--max")
        limit = int(args[i + 1])
        del args[i:i + 2]
    repo = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..")
    found = findings(repo)
    for rel, line, kind, text in found:
        print("%s:%d: %s: %s" % (rel, line, kind, text))
    print("%d class-table entries named outside their record or unchecked" % len(found))
    if limit is not None and len(found) > limit:
        print("more than %d: declare the slots beside the table's record and use them" % limit)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
