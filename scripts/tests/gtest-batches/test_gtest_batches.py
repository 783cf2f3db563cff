"""scripts/gtest-batches.py on the fixture executable: the entries it lists
(read by a real ctest) and what a batch reports when a case fails, crashes,
hangs or leaks.

Arguments: the runner, the fixture executable, ctest, "asan" when the fixture
is built with AddressSanitizer (else "plain")."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER, FIXTURE, CTEST, BUILD = sys.argv[1:5]
ALL_CASES = 12  # Plain 2, Shared 2, Faults 4, Later 1, Small/Numbers 3


def run_batch(fault, cases=ALL_CASES, timeout=60, gtest_filter=None):
    env = dict(os.environ)
    env.pop("VDL_BATCH_FIXTURE", None)
    if fault:
        env["VDL_BATCH_FIXTURE"] = fault
    command = [sys.executable, RUNNER, "run", "--timeout", str(timeout),
               "--cases", str(cases), "--", FIXTURE]
    if gtest_filter:
        command.append("--gtest_filter=" + gtest_filter)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          env=env, timeout=120, check=False)
    return done.returncode, done.stdout.decode("utf-8", "replace").splitlines()


class Listing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.folder.name, "entries.cmake")
        with open(os.path.join(self.folder.name, "CTestTestfile.cmake"), "w") as testfile:
            testfile.write('include("%s")\n' % self.out)

    def tearDown(self):
        self.folder.cleanup()

    def list_entries(self, *extra):
        subprocess.run([sys.executable, RUNNER, "list", "--exe", FIXTURE, "--target", "fixture",
                        "--out", self.out, "--labels", "unit,fixture", *extra], check=True)

    def ctest(self, *extra, env=None):
        done = subprocess.run([CTEST, "--test-dir", self.folder.name, *extra],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              env=env, check=False)
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def test_whole_suites_in_batches_carrying_their_counts(self):
        self.list_entries("--cases", "3")
        _, out = self.ctest("-N")
        names = [line.split(": ", 1)[1].strip() for line in out.splitlines() if "Test #" in line]
        # In listing order (parameterised suites last); a suite is never split,
        # not even Faults (4) in batches of 3.
        self.assertEqual(names, ["fixture.batch-01.2-cases", "fixture.batch-02.2-cases",
                                 "fixture.batch-03.4-cases", "fixture.batch-04.1-cases",
                                 "fixture.batch-05.3-cases"])
        _, labelled = self.ctest("-N", "-L", "^fixture$")
        self.assertIn("Total Tests: 5", labelled)

    def test_alone_suite_gets_one_entry_per_case(self):
        self.list_entries("--cases", "40", "--alone", "Faults")
        _, out = self.ctest("-N")
        for name in ("fixture.batch-01.8-cases", "Faults.Fails", "Faults.Crashes",
                     "Faults.Hangs", "Faults.Leaks"):
            self.assertIn(": " + name + "\n", out)
        self.assertIn("Total Tests: 5", out)

    def test_ctest_runs_the_batches_and_shows_the_crashed_case(self):
        self.list_entries("--cases", "4")
        rc, out = self.ctest()
        self.assertEqual(rc, 0, out)
        env = dict(os.environ, VDL_BATCH_FIXTURE="crash")
        rc, out = self.ctest("--output-on-failure", env=env)
        self.assertNotEqual(rc, 0)
        self.assertRegex(out, r"fixture\.batch-02\.4-cases .*\*\*\*Failed")
        self.assertIn("FAILED CASE: Faults.Crashes (crashed)", out)
        self.assertIn("1 tests failed out of 3", out)


class Running(unittest.TestCase):
    def test_outcomes(self):
        table = [
            # fault, exit status, lines the output must hold
            (None, 0, ["gtest-batches: 0 of 12 cases failed"]),
            ("fail", 1, ["[  FAILED  ] Faults.Fails", "gtest-batches: 1 of 12 cases failed"]),
            ("crash", 1, ["FAILED CASE: Faults.Crashes (crashed)",
                          "gtest-batches: 1 of 12 cases failed"]),
        ]
        if BUILD == "asan":
            table.append(("leak", 1, ["FAILED CASE: after Small/Numbers.Positive/2"
                                      " (crashed: sanitizer report outside any case)"]))
        for fault, status, expected in table:
            with self.subTest(fault=fault):
                rc, lines = run_batch(fault)
                self.assertEqual(rc, status, "\n".join(lines))
                for line in expected:
                    self.assertIn(line, lines)

    def test_hang_is_ended_naming_the_case(self):
        begin = time.monotonic()
        rc, lines = run_batch("hang", timeout=3)
        self.assertLess(time.monotonic() - begin, 30)
        self.assertEqual(rc, 1)
        self.assertIn("FAILED CASE: Faults.Hangs (timed out after 3 s)", lines)

    def test_fewer_cases_than_listed_fail(self):
        rc, lines = run_batch(None, cases=3, gtest_filter="Plain.*")
        self.assertEqual(rc, 1)
        self.assertIn("FAILED: 2 cases ran, 3 listed (the executable changed since ctest listed it?)",
                      lines)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
