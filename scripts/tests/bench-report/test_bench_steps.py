"""scripts/bench.sh's step rows over the stand-in benchmark executable: a
table of figures in, the report's ours column and result out.

Arguments: bench.sh, the folder holding bench/fake_bench."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

BENCH_SH, FAKE_DIR = sys.argv[1:3]
US = 1000.0


def report(times, rows, repetitions=1):
    """The report's rows (measure -> cells) and its exit status for `times`
    (name -> ns, or a list of ns taken in turn by the runs) and goal rows
    (measure, ours, anchor, goal)."""
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "times.json")
        with open(table, "w") as out:
            json.dump(times, out)
        goals = os.path.join(folder, "goals.txt")
        with open(goals, "w") as out:
            for measure, ours, anchor, goal in rows:
                out.write(f"{measure} | fake_bench | {ours} | {anchor} | {goal}\n")
        env = dict(os.environ, BENCH_BUILD_DIR=FAKE_DIR, FAKE_BENCH_TIMES=table,
                   BENCH_REPETITIONS=str(repetitions), FAKE_BENCH_CALLS=os.path.join(folder, "calls"))
        done = subprocess.run(["bash", BENCH_SH, "--no-build", "--goals", goals], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, text=True, timeout=120, check=False)
    cells = {}
    for line in done.stdout.splitlines():
        parts = [part.strip() for part in line.strip().strip("|").split("|")]
        if line.startswith("| ") and len(parts) == 6 and parts[0] != "measure":
            cells[parts[0]] = dict(zip(("ours", "anchor", "ratio", "goal", "result"), parts[1:]))
    return cells, done.returncode, done.stdout


def sizes(base_us, costs_us):
    """Times of BM_Grow/8 .. BM_Grow/256: a fixed cost, then each doubling's
    items at that step's cost per item."""
    times, total, size = {"BM_Grow/8": (base_us + 8 * costs_us[0]) * US}, base_us + 8 * costs_us[0], 8
    for cost in costs_us:
        total += size * cost
        size *= 2
        times[f"BM_Grow/{size}"] = total * US
    return times


def step_rows(goal="1.3"):
    rows = [("from 8 to 16", "BM_Grow/8..16", "-", "-")]
    for low in (16, 32, 64, 128):
        rows.append((f"from {low} to {2 * low}", f"BM_Grow/{low}..{2 * low}", f"BM_Grow/{low // 2}..{low}", goal))
    return rows


class StepRows(unittest.TestCase):
    def test_each_step_is_judged_against_the_step_before(self):
        # Per-item costs of the steps 8..16, 16..32, 32..64, 64..128, 128..256.
        cases = [
            ("linear", [7.6, 7.6, 7.6, 7.6, 7.6], ["pass", "pass", "pass", "pass"]),
            ("7.6 us a soldier, then 13.6 past 128", [7.6, 7.6, 7.6, 7.6, 13.6], ["pass", "pass", "pass", "miss"]),
            ("exactly 1.3 times the step before", [10, 10, 13, 13, 13], ["pass", "pass", "pass", "pass"]),
            ("just over 1.3 times", [10, 10, 13.1, 13.1, 13.1], ["pass", "miss", "pass", "pass"]),
            ("cheaper steps pass", [10, 5, 2, 1, 0.5], ["pass", "pass", "pass", "pass"]),
        ]
        for name, costs, expected in cases:
            with self.subTest(name):
                cells, status, output = report(sizes(30.0, costs), step_rows())
                self.assertEqual(status, 0, output)
                self.assertEqual(cells["from 8 to 16"]["result"], "report", output)
                self.assertEqual([cells[f"from {low} to {2 * low}"]["result"] for low in (16, 32, 64, 128)],
                                 expected, output)

    def test_a_step_reads_its_cost_per_item(self):
        cells, _, output = report({"BM_Load/256": 1.0e6, "BM_Load/512": 1.64e6, "BM_Load/1024": 2.96e6},
                                  [("first", "BM_Load/256..512", "-", "-"),
                                   ("second", "BM_Load/512..1024", "BM_Load/256..512", "1.3")])
        self.assertEqual(cells["first"]["ours"], "2.5 us", output)
        self.assertEqual(cells["second"]["ours"], "2.58 us", output)
        self.assertEqual(cells["second"]["ratio"], "1.03x", output)

    def test_the_fixed_base_no_longer_hides_a_knee(self):
        # The knee of the first case above, which the form "within 1.3x of
        # linear against the smallest size" passed at 32.6x of 41.6.
        times = sizes(30.0, [7.6, 7.6, 7.6, 7.6, 13.6])
        cells, _, output = report(times, [("against the smallest", "BM_Grow/256", "BM_Grow/8", "41.6"),
                                          ("the last step", "BM_Grow/128..256", "BM_Grow/64..128", "1.3")])
        self.assertEqual(cells["against the smallest"]["result"], "pass", output)
        self.assertEqual(cells["the last step"]["result"], "miss", output)

    def test_suffixes_go_with_both_sizes(self):
        times = {"BM_Trip/8/real_time": 100.0, "BM_Trip/16/real_time": 180.0, "BM_Trip/32/real_time": 340.0}
        cells, _, output = report(times, [("trip", "BM_Trip/16..32/real_time", "BM_Trip/8..16/real_time", "1.3")])
        self.assertEqual(cells["trip"]["ours"], "10 ns", output)
        self.assertEqual(cells["trip"]["result"], "pass", output)

    def test_a_step_is_read_within_each_round(self):
        # Three repetitions: the figures of the rounds' sizes, taken in turn. A busy round (every figure doubled) and a round whose
        # smallest size ran slow are each outvoted by the others; a knee in
        # most rounds is caught. Medians taken size by size over all the runs
        # mix the rounds: the slow round's 8 against the 16 and 32 of the
        # others read as a step of 5 against one of 10 (2x).
        linear = (110.0, 190.0, 350.0)
        busy = (220.0, 380.0, 700.0)
        slow_start = (150.0, 190.0, 350.0)
        knee = (110.0, 190.0, 510.0)
        cases = [
            ("linear, one round busy", [linear, busy, linear], "pass", "1.00x"),
            ("one round busy, another with its smallest size slow", [busy, slow_start, linear], "pass", "1.00x"),
            ("a knee in two rounds of three", [knee, linear, knee], "miss", "2.00x"),
        ]
        for name, by_round, result, ratio in cases:
            with self.subTest(name):
                times = {f"BM_Grow/{size}": [r[i] for r in by_round] for i, size in enumerate((8, 16, 32))}
                cells, status, output = report(times, [("step", "BM_Grow/16..32", "BM_Grow/8..16", "1.3")],
                                               repetitions=3)
                self.assertEqual(status, 0, output)
                self.assertEqual((cells["step"]["result"], cells["step"]["ratio"]), (result, ratio), output)

    def test_steps_that_cannot_be_judged(self):
        times = {"BM_X/1": 100.0, "BM_X/2": 100.0, "BM_X/4": 300.0}
        cases = [
            ("anchor step costs nothing", "BM_X/2..4", "BM_X/1..2", "unsteady", 0),
            ("sizes the wrong way round", "BM_X/4..2", "BM_X/1..2", "bad goal", 1),
            ("a size not registered", "BM_X/4..8", "BM_X/2..4", "error", 1),
        ]
        for name, ours, anchor, result, status in cases:
            with self.subTest(name):
                cells, code, output = report(times, [(name, ours, anchor, "1.3")])
                self.assertEqual(cells[name]["result"], result, output)
                self.assertEqual(code, status, output)


class CounterRows(unittest.TestCase):
    def test_a_counter_anchor_of_nothing_judges_nothing(self):
        # As in a smoke run, where one iteration of a round trip waits in no
        # run queue: the anchor's counter reads 0.
        times = {"BM_Ours": 100.0, "BM_Ours[wait_us]": 3.0, "BM_Peer": 100.0, "BM_Peer[wait_us]": 0.0,
                 "BM_Other": 100.0, "BM_Other[wait_us]": 2.0}
        cases = [("peer waited nothing", "BM_Peer[wait_us]", "-", "unsteady"),
                 ("peer waited", "BM_Other[wait_us]", "1.2", "miss")]
        for name, anchor, goal, result in cases:
            with self.subTest(name):
                cells, _, output = report(times, [(name, "BM_Ours[wait_us]", anchor, goal)])
                self.assertEqual(cells[name]["result"], result, output)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
