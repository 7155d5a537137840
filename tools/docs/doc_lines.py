#!/usr/bin/env python3
"""Keeps the README and docs/*.md readable: no line past 400 characters, prose wrapped at 100.

  doc_lines.py ROOT          check; one line per fault, exit 1 when there is any
  doc_lines.py ROOT --wrap   rewrap every prose paragraph that has a line past 100 columns

Prose is every line outside a fenced code block that is not a table row or a heading. A table
row may run to 400 characters (a longer cell belongs in a list or its own section); code blocks
are left as written (a command line is copied whole), but still end at 400.
"""
import pathlib
import re
import sys

PROSE_COLUMNS = 100
ANY_LINE = 400
LIST_ITEM = re.compile(r'^(\s*)([-*+]|\d+[.)])\s+')


def pages(root):
    yield root / 'README.md'
    yield from sorted((root / 'docs').glob('*.md'))


def kinds(lines):
    """Each line's kind: 'code', 'fence', 'table', 'heading', 'blank' or 'prose'."""
    in_code = False
    for line in lines:
        stripped = line.lstrip()
        if stripped.startswith('```'):
            in_code = not in_code
            yield 'fence'
        elif in_code:
            yield 'code'
        elif not stripped:
            yield 'blank'
        elif stripped.startswith('|'):
            yield 'table'
        elif stripped.startswith('#'):
            yield 'heading'
        elif line.startswith('    ') and not LIST_ITEM.match(line):
            yield 'code'  # an indented block: commands, kept as written
        else:
            yield 'prose'


def faults(path, rel):
    lines = path.read_text(encoding='utf-8').split('\n')
    for number, (line, kind) in enumerate(zip(lines, kinds(lines)), 1):
        if len(line) > ANY_LINE:
            yield f'{rel}:{number}: {len(line)} characters (at most {ANY_LINE})'
        elif kind == 'prose' and len(line) > PROSE_COLUMNS:
            yield f'{rel}:{number}: prose of {len(line)} columns (wrap at {PROSE_COLUMNS})'


def paragraphs(lines):
    """Runs of prose lines: a list item starts a run of its own."""
    run = []
    for index, (line, kind) in enumerate(zip(lines, kinds(lines))):
        starts_item = kind == 'prose' and LIST_ITEM.match(line)
        if kind != 'prose' or starts_item:
            if run:
                yield run
            run = [index] if starts_item else []
        else:
            run.append(index)
    if run:
        yield run


# A word that would start a list, a heading, a table row or a quote when it begins a line.
OPENS_BLOCK = re.compile(r'^([-*+>#|]|\d+[.)])')


def fill(words, lead, rest):
    """Greedy fill at PROSE_COLUMNS; a word that would open a block never begins a line."""
    out = [lead + words[0]]
    for word in words[1:]:
        if len(out[-1]) + 1 + len(word) <= PROSE_COLUMNS:
            out[-1] += ' ' + word
        elif OPENS_BLOCK.match(word) and ' ' in out[-1].strip():
            head, _, last = out[-1].rpartition(' ')
            out[-1] = head
            out.append(rest + last + ' ' + word)
        else:
            out.append(rest + word)
    return out


def wrap(path):
    lines = path.read_text(encoding='utf-8').split('\n')
    for run in reversed(list(paragraphs(lines))):
        if all(len(lines[i]) <= PROSE_COLUMNS for i in run):
            continue
        first = lines[run[0]]
        item = LIST_ITEM.match(first)
        lead = re.match(r'\s*', first).group(0)
        rest = ' ' * len(item.group(0)) if item else lead
        words = ' '.join(lines[i].strip() for i in run).split()
        lines[run[0]:run[-1] + 1] = fill(words, lead, rest)
    path.write_text('\n'.join(lines), encoding='utf-8')


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    if '--wrap' in argv[2:]:
        for path in pages(root):
            wrap(path)
        return 0
    found = [f for path in pages(root) for f in faults(path, path.relative_to(root))]
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
