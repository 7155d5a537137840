#!/usr/bin/env python3
"""tools/mutate's bookkeeping: which survivors a re-run finds again when their lines have moved,
which it drops and says so, and the results tables it keeps. Nothing is built."""
import importlib.machinery
import os
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "mutate")
loader = importlib.machinery.SourceFileLoader("mutate", TOOL)
mutate = types.ModuleType("mutate")
mutate.__file__ = TOOL
loader.exec_module(mutate)

SOURCE = """u32 Cap(u32 sum) {
  if (sum < 100) return sum;
  return 99;
}
u32 Pair(u32 a) { return a == 0 ? 0 : 1; }
"""
# The same, with two lines above and the cap's return changed.
MOVED = """// The cap.
// Sums stay below 100.
u32 Cap(u32 sum) {
  if (sum < 100) return sum;
  return 98;
}
u32 Pair(u32 a) { return a == 0 ? 0 : 1; }
"""
ALL = set(mutate.KINDS)


def mutants(text):
    return mutate.mutants_of_file("game/x/cap.cpp", text, ALL, set())


def find(ms, line, kind, before, after, nth=0):
    found = [m for m in ms if (m.lineno, m.kind, m.before, m.after) == (line, kind, before, after)]
    return found[nth]


def table_of(ms, verdicts):
    """A results table (rows) of the mutants with the given verdicts (mutant -> (verdict, detail))."""
    for m, (verdict, detail) in verdicts.items():
        m.status, m.why = verdict, detail
    rows, _ = mutate.merge_results([], ms, list(verdicts))
    for r in rows:
        for m, (verdict, detail) in verdicts.items():
            if (r["line"], r["column"], r["kind"], r["after"]) == (m.lineno, m.column, m.kind, m.after):
                r["detail"] = detail
    return rows


class RerunFollowsTheLinesText(unittest.TestCase):
    def setUp(self):
        self.before = mutants(SOURCE)
        self.rel = find(self.before, 2, "rel", "<", "<=")
        self.ret = find(self.before, 3, "const", "99", "100")
        self.rows = table_of(self.before, {self.rel: ("survived", ""), self.ret: ("survived", "")})
        self.said = []

    def survivors(self):
        return [dict(r, key=mutate.row_key(r)) for r in self.rows if r["verdict"] == "survived"]

    def test_a_survivor_whose_line_moved_is_tried_at_its_new_line(self):
        chosen = mutate.choose_rerun(mutants(MOVED), self.survivors(), True, self.said.append)
        self.assertEqual([(m.lineno, m.kind, m.before, m.after) for m in chosen], [(4, "rel", "<", "<=")])
        self.assertIn("2 survivors, 1 found (1 at lines that moved), 1 dropped", self.said[0])

    def test_a_survivor_whose_line_changed_is_named_as_dropped(self):
        mutate.choose_rerun(mutants(MOVED), self.survivors(), True, self.said.append)
        self.assertEqual(self.said[1], "rerun: dropped game/x/cap.cpp:3: const: 99 -> 100 "
                                       "(line was: return 99;)")

    def test_a_report_without_the_lines_text_counts_what_moved(self):
        report = [{"describe": self.rel.describe()}, {"describe": self.ret.describe()}]
        chosen = mutate.choose_rerun(mutants(MOVED), report, False, self.said.append)
        self.assertEqual(chosen, [])
        self.assertIn("2 survivors, 0 found at their lines, 2 dropped", self.said[0])
        # Over today's text the same report finds both.
        self.said.clear()
        chosen = mutate.choose_rerun(mutants(SOURCE), report, False, self.said.append)
        self.assertEqual(len(chosen), 2)
        self.assertIn("2 found at their lines, 0 dropped", self.said[0])

    def test_two_equal_changes_of_one_line_are_told_apart_by_their_place(self):
        # Line 5 has the constant 0 twice: 0 -> 1 at each. Only the second survived.
        first, second = find(self.before, 5, "const", "0", "1"), find(self.before, 5, "const", "0", "1", 1)
        self.assertNotEqual(first.column, second.column)
        rows = table_of(self.before, {first: ("killed", "Cap.Case"), second: ("survived", "")})
        survivors = [dict(r, key=mutate.row_key(r)) for r in rows if r["verdict"] == "survived"]
        chosen = mutate.choose_rerun(mutants(MOVED), survivors, True, self.said.append)
        self.assertEqual([(m.lineno, m.column) for m in chosen], [(7, second.column)])

    def test_of_two_lines_of_one_text_the_nearer_is_taken(self):
        twice = "u32 A(u32 s) {\n  return s + 1;\n}\nu32 B(u32 s) {\n  return s + 1;\n}\n"
        ms = mutants(twice)
        second = find(ms, 5, "const", "1", "2")
        rows = table_of(ms, {second: ("survived", "")})
        survivors = [dict(r, key=mutate.row_key(r)) for r in rows]
        chosen = mutate.choose_rerun(mutants("// A and B.\n" + twice), survivors, True, self.said.append)
        self.assertEqual([m.lineno for m in chosen], [6])


class ResultsTables(unittest.TestCase):
    def test_rows_follow_their_lines_and_keep_the_reasons_written(self):
        before = mutants(SOURCE)
        rel, ret = find(before, 2, "rel", "<", "<="), find(before, 3, "const", "99", "100")
        old = table_of(before, {rel: ("survived", "equivalent: the sum is never 100"),
                                ret: ("killed", "Cap.Case")})
        today = mutants(MOVED)
        again = find(today, 4, "rel", "<", "<=")
        again.status, again.why = "survived", ""
        rows, gone = mutate.merge_results(old, today, [again])
        self.assertEqual(gone, 1)  # the return's row: its line's text is gone
        self.assertEqual([(r["line"], r["verdict"], r["detail"]) for r in rows],
                         [(4, "survived", "equivalent: the sum is never 100")])
        # Killed now, the reason goes with the survivor it was written for.
        again.status, again.why = "killed", "Cap.Boundary"
        rows, _ = mutate.merge_results(old, today, [again])
        self.assertEqual([(r["verdict"], r["detail"]) for r in rows], [("killed", "Cap.Boundary")])

    def test_a_run_over_some_lines_and_kinds_gives_their_rows(self):
        everything = mutants(SOURCE)
        tried = mutate.select_mutants(everything, {"const"}, {3})
        self.assertEqual([(m.lineno, m.after) for m in tried], [(3, "100"), (3, "98")])
        for m in tried:
            m.status, m.why = "killed", "Cap.Case"
        rows, _ = mutate.merge_results([], everything, tried)
        self.assertEqual([(r["line"], r["after"], r["verdict"]) for r in rows],
                         [(3, "100", "killed"), (3, "98", "killed")])

    def test_a_table_is_written_whole_and_read_back(self):
        before = mutants(SOURCE)
        rel = find(before, 2, "rel", "<", "<=")
        rows = table_of(before, {rel: ("survived", "fixture: a sum of 100")})
        with tempfile.TemporaryDirectory() as d:
            path = mutate.results_path(d, "game/x/cap.cpp")
            self.assertEqual(path, os.path.join(d, "game/x/cap.tsv"))
            mutate.write_results(path, rows)
            self.assertEqual(os.listdir(os.path.dirname(path)), ["cap.tsv"])
            back = mutate.read_results(path)
            self.assertEqual([(r["line"], r["code"], r["detail"]) for r in back],
                             [(2, "if (sum < 100) return sum;", "fixture: a sum of 100")])
            said = []
            mutate.summarise(d, said.append)
            self.assertEqual(said[2], "| game/x/cap.cpp | 1 | 0 | 1 | 0 | 1 | 0 | 0 |")

    def test_a_scratch_tree_serves_one_run_at_a_time(self):
        with tempfile.TemporaryDirectory() as d:
            tree = os.path.join(d, "mutate")
            lock = mutate.claim_scratch(tree)
            with self.assertRaises(SystemExit) as e:
                mutate.claim_scratch(tree)
            self.assertIn(f"in use by the run of process {os.getpid()}", str(e.exception))
            # A mark of a run that has ended is taken over.
            with open(lock, "w", encoding="utf-8") as fh:
                fh.write("999999999\n")
            self.assertEqual(mutate.claim_scratch(tree), lock)

    def test_a_stopped_run_ends_its_children(self):
        import threading
        import time
        answer = []
        worker = threading.Thread(target=lambda: answer.append(mutate.run(["sleep", "30"], "/")))
        started = time.monotonic()
        worker.start()
        while not mutate.RUNNING and time.monotonic() - started < 5:
            time.sleep(0.01)
        mutate.stop_children()
        worker.join(5)
        self.assertFalse(worker.is_alive())
        self.assertNotEqual(answer[0][0], 0)

    def test_a_broken_row_is_refused_with_its_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.tsv")
            with open(path, "w", encoding="utf-8") as fh:
                fh.write("\t".join(mutate.RESULT_FIELDS) + "\n")
                fh.write("game/x/cap.cpp\tsix\t0\trel\t<\t<=\tsurvived\t\tcode\n")
            with self.assertRaises(SystemExit) as e:
                mutate.read_results(path)
            self.assertIn(f"{path}:2:", str(e.exception))


if __name__ == "__main__":
    sys.exit(unittest.main())
